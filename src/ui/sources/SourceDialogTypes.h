/*
 * Registers four types of the source service with QML under their own names, so that QML files can
 * use them as property types. The types themselves stay free of QML macros, and QML cannot create
 * them.
 */
#pragma once

#include "business/source/SourceDialogs.h"

#include <QtQml/qqmlregistration.h>

// The source service's requests as their dialog files type them.
struct DetectAskForeign {
    Q_GADGET
    QML_FOREIGN(DetectAsk)
    QML_NAMED_ELEMENT(DetectAsk)
    QML_UNCREATABLE("asked by the source service")
};

struct ImportAskForeign {
    Q_GADGET
    QML_FOREIGN(ImportAsk)
    QML_NAMED_ELEMENT(ImportAsk)
    QML_UNCREATABLE("asked by the source service")
};

struct SourceCrashNoteForeign {
    Q_GADGET
    QML_FOREIGN(SourceCrashNote)
    QML_NAMED_ELEMENT(SourceCrashNote)
    QML_UNCREATABLE("told at start-up")
};

struct DetectResultNoteForeign {
    Q_GADGET
    QML_FOREIGN(DetectResultNote)
    QML_NAMED_ELEMENT(DetectResultNote)
    QML_UNCREATABLE("told by the source service")
};
