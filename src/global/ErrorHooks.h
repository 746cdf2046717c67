#pragma once

#include <QString>
#include <QtMessageHandler>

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

} // namespace ErrorHooks
