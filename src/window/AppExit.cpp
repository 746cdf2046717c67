#include "AppExit.h"

#include "Prefs.h"

#include <QCoreApplication>
#include <QDebug>

#include <vector>

namespace AppExit {

namespace {
std::vector<std::function<void()>> &closers()
{
    static std::vector<std::function<void()>> list;
    return list;
}
bool g_ran = false;
bool g_hooked = false;
} // namespace

void addBeforeQuit(std::function<void()> closer)
{
    closers().push_back(std::move(closer));
}

void runBeforeQuit()
{
    if (g_ran)
        return;
    g_ran = true;
    if (Prefs::isSetUp())
        Prefs::instance().box.flush();
    for (const auto &closer : closers()) {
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
    if (g_hooked || !QCoreApplication::instance())
        return;
    g_hooked = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { runBeforeQuit(); });
}

void resetForTests()
{
    g_ran = false;
    closers().clear();
}

} // namespace AppExit
