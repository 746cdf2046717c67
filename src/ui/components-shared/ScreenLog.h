#pragma once

#include <QLoggingCategory>

// What the screens show, one line each (a toast, the discovery shown, a book page's chapter
// list, the buttons of a picker): off unless turned on, for drivers of the app binary.
Q_DECLARE_LOGGING_CATEGORY(lcScreen)
