#pragma once

#include <QCoroTask>

class QQuickWindow;

// The desktop window, tray and hot keys.
class MyWindow
{
public:
    static QCoro::Task<void> setup(QQuickWindow *window);
};
