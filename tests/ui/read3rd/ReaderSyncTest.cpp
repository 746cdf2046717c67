/*
 * Checks that closing a reader pushes the reading record to a WebDAV server. A loopback server
 * keeps the body of each PUT, and the sync started by registering the service must finish before
 * the reader opens. Only then are the requests cleared, so that those counted after the close
 * belong to the close.
 */
#include "business/dbm/BookDbm.h"
#include "business/dbm/RecordDbm.h"
#include "tests/ui/read3rd/ReaderTestSupport.h"

#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/support/LoopbackHttpServer.h"

#include "business/localbook/BookOnTxt.h"
#include "business/sync/SyncService.h"
#include "router/ControllerRegistry.h"

#include <QMutex>

using namespace readertest;
using testsupport::HttpRequest;
using testsupport::HttpResponse;

namespace {

const QByteArray kRemoteFile = "/dav/com.brevan.reader/read_record.json";

TEST_F(ReaderFixture, ClosingTheReaderSyncsTheReadRecord)
{
    testsupport::LoopbackHttpServer dav; // GET answers 404: nothing remote yet
    // Guards `uploaded`, which the route handler writes and the test body reads.
    QMutex mutex;
    QByteArray uploaded;
    dav.route("PUT", kRemoteFile, [&](const HttpRequest &r) {
        QMutexLocker lock(&mutex);
        uploaded = r.body;
        HttpResponse created = HttpResponse::text({});
        created.status = 201;
        return created;
    });
    WebDavItem account;
    account.url = dav.url(QStringLiteral("/dav/"));
    await(Dbm::webdavItem()->add(account));
    auto *service = new SyncService;
    ControllerRegistry::instance().put(service, {}, true);
    service->onRegistered();
    // Two requests make one sync: the GET that finds nothing, then the PUT. The running check
    // covers the time between the last request and the end of the sync.
    ASSERT_TRUE(waitUntil([&] { return dav.count(kRemoteFile) == 2 && !service->readRecordSync()->running(); }));
    m_wall->advance(AutoSynchro::kMinIntervalMs);
    dav.clearRequests();

    localbooktest::writeBookFile(QStringLiteral("s.txt"), QStringLiteral("第1章 一\n春风。\n").toUtf8());
    Book book = bookFromTxt(QStringLiteral("s.txt"));
    await(Dbm::book()->add(book));
    open(book);
    EXPECT_EQ(dav.count(kRemoteFile), 0);
    logic->close();

    ASSERT_TRUE(waitUntil([&] { return dav.count(kRemoteFile) == 2 && !service->readRecordSync()->running(); }));
    QMutexLocker lock(&mutex);
    // Matched as raw text, so the upload must be compact JSON with no space after the colon.
    const QByteArray entry = QByteArray("\"book_url\":\"") + book.bookUrl.toUtf8() + '"';
    EXPECT_TRUE(uploaded.contains(entry)) << uploaded.toStdString();
}

} // namespace
