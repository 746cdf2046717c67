#pragma once

#include <QString>
#include <QtMessageHandler>

#include <functional>

// The two global error hooks of start-up.
namespace ErrorHooks {

// Framework errors: printed as "-->" + kind + ": " + details, unless the reporting library's
// name holds "image" (any case).
void installFrameworkHook();
// Uncaught asynchronous errors: printed with the dispatcher prefix and counted as handled.
void installPlatformHook();

// What the hooks print for one report; empty when it is ignored.
QString frameworkErrorLine(const QString &kind, const QString &library, const QString &details);
QString platformErrorLine(const QString &error);
void reportUncaught(const QString &error);

// Whether a display can show a window (not the offscreen or minimal platform).
bool hasDisplay();
// Tells of a failed start in a dialog when a display can show one (and on standard error
// always); `done` runs when the dialog closes, or at once without a display.
void reportStartupFailure(const QString &error, std::function<void()> done);
inline const QString kStartupFailureTitle = QStringLiteral("The reader cannot start");

} // namespace ErrorHooks
