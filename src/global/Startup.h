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

    // Runs every step; a step that throws ends the sequence with that error.
    static QCoro::Task<void> run(QQmlApplicationEngine &engine);

    // Called with each step's name before it runs (tests observe the order).
    static inline std::function<void(const QString &step)> onStep;

    static QQuickWindow *window();
    static inline const QString kRootUrl = QStringLiteral("qrc:/qt/qml/Reader/Global/ReaderApp.qml");
};
