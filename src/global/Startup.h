#pragma once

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

    // The root window of the current application context, once the root view loaded.
    static QQuickWindow *window();
    static inline const QString kRootUrl = QStringLiteral("qrc:/qt/qml/Reader/Global/ReaderApp.qml");
};
