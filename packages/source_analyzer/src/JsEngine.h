#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// The script engine of the rule engine. At start-up the four script assets are read into memory.
class JsEngine
{
public:
    static QCoro::Task<void> loadPresetJs();
    static void loadPresetJsSync();

    // The assets' texts (empty until loaded).
    static const QByteArray &utilsJs();
    static const QByteArray &chardetJs();
    static const QByteArray &storyJs();
    static const QByteArray &bigIntegerJs();

    // Resource paths of the assets.
    static inline const QString kUtils = QStringLiteral(":/packages/source_analyzer/assets/js/utils.min.js");
    static inline const QString kChardet = QStringLiteral(":/packages/source_analyzer/assets/js/chardet.min.js");
    static inline const QString kStory = QStringLiteral(":/packages/source_analyzer/assets/js/story.min.js");
    static inline const QString kBigInteger = QStringLiteral(":/packages/source_analyzer/assets/js/BigInteger.min.js");
};
