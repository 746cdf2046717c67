#include "MyWindow.h"

#include <QQuickWindow>

QCoro::Task<void> MyWindow::setup(QQuickWindow *window)
{
    if (window) {
        window->setMinimumSize(QSize(800, 600));
        window->show();
    }
    co_return;
}
