/*
 * Runs the work that must precede the end of the process. exit() and the aboutToQuit hook both
 * lead to runBeforeQuit(), and whichever comes first does the work.
 */
#include "window/AppExit.h"

#include "context/AppContext.h"

#include "business/prefs/Prefs.h"

#include <QCoreApplication>
#include <QDebug>

#include <vector>

namespace AppExit {

namespace {
// The way out of one application context.
struct ExitState {
    std::vector<std::function<void()>> closers;
    bool ran = false;
    bool hooked = false;
    QObject hook; // holds the quit connection for the life of the context
};
ExitState &state()
{
    return AppContext::current().get<ExitState>();
}
} // namespace

void addBeforeQuit(std::function<void()> closer)
{
    state().closers.push_back(std::move(closer));
}

void runBeforeQuit()
{
    ExitState &exit = state();
    if (exit.ran)
        return;
    // Set before the closers run, so a closer that itself calls exit() does not start them again.
    exit.ran = true;
    if (Prefs::isSetUp())
        Prefs::instance().box.flush();
    // A copy, since a closer that registers another one could reallocate the list during the loop.
    const auto closers = exit.closers;
    for (const auto &closer : closers) {
        try {
            closer();
        } catch (const std::exception &e) {
            qWarning().noquote() << "--> closing before exit failed: " + QString::fromUtf8(e.what());
        }
    }
}

void exit(int code)
{
    runBeforeQuit();
    if (quitter)
        quitter(code);
    else
        QCoreApplication::exit(code);
}

void installQuitHook()
{
    ExitState &exit = state();
    // Without an application object `hooked` stays false, so a later call can still connect.
    if (exit.hooked || !QCoreApplication::instance())
        return;
    exit.hooked = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &exit.hook, [] { runBeforeQuit(); });
}

} // namespace AppExit
