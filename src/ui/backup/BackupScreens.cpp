#include "ui/backup/BackupScreens.h"

#include "CookieStore.h"
#include "business/dbm/DbmRegistry.h"
#include "business/network/NM.h"
#include "business/prefs/KeyValueBox.h"
#include "business/sync/NetSynchro.h"
#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "ui/backup/BackupLogic.h"

namespace BackupScreens {

void install()
{
    R::setPage<BackupLogic>(QStringLiteral("/mine/backup"), QStringLiteral("qrc:/qt/qml/Reader/Backup/BackupPage.qml"),
        [] { ControllerRegistry::instance().lazyPut<BackupLogic>([] { return new BackupLogic; }); });
    // A download that holds the database closes it first; the preference store stops writing
    // over the files that come in. Both open again at the restart that follows.
    NetSynchro::closeDatabases = []() -> QCoro::Task<void> {
        co_await Dbm::repairAll(std::chrono::milliseconds(0));
        Dbm::closeAll();
    };
    NetSynchro::freezeStores = [] {
        KeyValueBox::closeAll();
        if (PersistentCookieJar *jar = NM::cookieJar())
            jar->freeze();
    };
}

} // namespace BackupScreens
