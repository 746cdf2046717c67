/*
 * Debug and info lines stay silent until a logging rule enables them.
 */
#include "ui/components-shared/ScreenLog.h"

Q_LOGGING_CATEGORY(lcScreen, "com.brevan.reader.screen", QtWarningMsg)
