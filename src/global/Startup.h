#pragma once

#include "common/WriteNotice.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

class QQmlApplicationEngine;
class QQuickWindow;

// The start-up sequence: twelve steps in order, each awaited before the next.
class Startup
{
public:
    static const QStringList &stepNames();

    using StepObserver = std::function<void(const QString &step)>;

    // Runs every step; a step that throws ends the sequence with that error. `onStep` is
    // called with each step's name before it runs (tests observe the order).
    static QCoro::Task<void> run(QQmlApplicationEngine &engine, StepObserver onStep = {});

    // Ends what `run` made, before the engine goes: the root objects (the window first) and what
    // their deletion left for later are deleted, and the engine collects what it owns, while it
    // can still run the bindings that un-parenting an item re-evaluates. Left to the engine's
    // destructor, an item it owned was deleted after its code had gone.
    static void tearDown(QQmlApplicationEngine &engine);

    // The root window of the current application context, once the root view loaded.
    static QQuickWindow *window();
    // Failed writes are told in the toast (`WriteNotice`), with this text.
    static void tellWriteFailures();
    static QString writeNoticeText(WriteNotice::Kind kind, const QString &error);
    static inline const QString kRootUrl = QStringLiteral("qrc:/qt/qml/Reader/Global/ReaderApp.qml");
};
