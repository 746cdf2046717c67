#include "context/AppContext.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>

#include <gtest/gtest.h>

namespace testsupport {
::testing::TestEventListener *makeTempHomeListener();
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_NUMERIC", "C");
    // The real temporary folder, before any test points TMPDIR elsewhere.
    const QByteArray realTmp = QDir::tempPath().toLocal8Bit();
    qputenv("TMPDIR", realTmp);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("brevan"));
    QApplication::setApplicationName(QStringLiteral("reader-tests"));
    // Suite-level set-up runs in this context; each test gets a fresh one of its own.
    AppContext suiteContext;
    ::testing::UnitTest::GetInstance()->listeners().Append(testsupport::makeTempHomeListener());
    return RUN_ALL_TESTS();
}
