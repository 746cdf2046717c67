/*
 * Runs the current test a second time in a process of its own, told apart by an environment
 * variable, so that the file size limit FileSizeCap sets stays in that process and ends with it.
 */
#include "tests/support/CappedChild.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

namespace testsupport {

namespace {
const QString kChildVariable = QStringLiteral("READER_TEST_CHILD");
}

bool runsInChild()
{
    if (qEnvironmentVariableIsSet(kChildVariable.toLatin1().constData()))
        return false;
    // Null outside a running test, so this must be called from a test body.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter
        = QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, QStringLiteral("1"));
    // Otherwise the child would write its report over the parent's.
    env.remove(QStringLiteral("GTEST_OUTPUT"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=") + filter });
    const bool ended = child.waitForFinished(60000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_TRUE(ended) << "the child did not end: " << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A filter that matches no test also exits with 0; this line proves that one ran.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    return true;
}

FileSizeCap::FileSizeCap(qint64 bytes)
{
    // By default the signal ends the process before the write can return its error.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_before);
    rlimit capped = m_before;
    capped.rlim_cur = rlim_t(bytes);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
}

FileSizeCap::~FileSizeCap()
{
    // Only the soft limit was lowered: it may be raised again up to the hard one.
    setrlimit(RLIMIT_FSIZE, &m_before);
}

} // namespace testsupport
