#pragma once

#include <QCoroTask>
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

// Asks whether to start beside a running instance that does not answer (hung or stopped): in a
// dialog before the main window where a display can show one; READER_UNANSWERED_INSTANCE
// ("start" or "quit") answers instead when set, and without a display the answer is to start.
QCoro::Task<bool> askStartBesideUnanswered();
inline const QString kUnansweredTitle = QStringLiteral("The reader does not answer");

} // namespace ErrorHooks
