/*
 * Sends framework messages and uncaught exceptions to standard error, and turns trouble at start
 * into dialogs. The install functions set process-wide handlers; once the framework hook is in,
 * the qWarning lines written here pass through it too. Both dialogs need a usable display and a
 * QApplication, and each has its own way on without them.
 */
#include "global/ErrorHooks.h"

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <QCoroSignal>

#include <cstdio>

namespace ErrorHooks {

namespace {
// The message handler is the toolkit's, process-wide by nature: the one before ours.
QtMessageHandler g_previous = nullptr;

// Reprints warnings and worse, then hands the message to the earlier handler; debug and info
// messages go straight there. A category such as "qt.gui.imageio" returns early, so the earlier
// handler does not see that message either.
void frameworkHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        const QString library = QString::fromLatin1(context.category ? context.category : "");
        if (library.toLower().contains(QLatin1String("image")))
            return;
        const char *kind = type == QtWarningMsg ? "QtWarningMsg"
            : type == QtCriticalMsg             ? "QtCriticalMsg"
                                                : "QtFatalMsg";
        std::fprintf(stderr, "%s\n", qPrintable(frameworkErrorLine(QString::fromLatin1(kind), library, message)));
    }
    if (g_previous)
        g_previous(type, context, message);
}
} // namespace

// Kind "QtWarningMsg" with details "no font" gives "-->QtWarningMsg: no font".
QString frameworkErrorLine(const QString &kind, const QString &library, const QString &details)
{
    if (library.toLower().contains(QLatin1String("image")))
        return {};
    return QStringLiteral("-->") + kind + QStringLiteral(": ") + details;
}

QString platformErrorLine(const QString &error)
{
    return QStringLiteral("-->PlatformDispatcher: ") + error;
}

void reportUncaught(const QString &error)
{
    std::fprintf(stderr, "%s\n", qPrintable(platformErrorLine(error)));
}

void installFrameworkHook()
{
    const QtMessageHandler before = qInstallMessageHandler(frameworkHandler);
    // A second install gets this same handler back; storing it would make the handler call itself
    // without end.
    if (before != frameworkHandler)
        g_previous = before;
}

void installPlatformHook()
{
    // The exception is rethrown only to learn its type and text. Terminate can also come without
    // one, and then nothing is printed. The handler must not return, and _Exit ends the process
    // without running destructors or atexit functions.
    std::set_terminate([] {
        if (auto e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &ex) {
                reportUncaught(QString::fromUtf8(ex.what()));
            } catch (...) {
                reportUncaught(QStringLiteral("unknown error"));
            }
        }
        std::_Exit(1);
    });
}

} // namespace ErrorHooks

bool ErrorHooks::hasDisplay()
{
    // The name is empty before a QGuiApplication exists, so a call that early counts as having no
    // display.
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void ErrorHooks::reportStartupFailure(const QString &error, std::function<void()> done)
{
    reportUncaught(error);
    // Here `done` runs before this function returns, so the caller must have everything it uses
    // ready beforehand.
    if (!hasDisplay() || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        done();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Critical, kStartupFailureTitle, error, QMessageBox::Close);
    box->setObjectName(QStringLiteral("startupFailure"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The button, Escape and the window's close control all end in this signal.
    QObject::connect(box, &QMessageBox::finished, box, [done = std::move(done)] { done(); });
    box->open();
}

QCoro::Task<bool> ErrorHooks::askStartBesideUnanswered()
{
    const QString given = qEnvironmentVariable("READER_UNANSWERED_INSTANCE");
    // A set variable wins over the dialog. Only "quit" gives false: any other value starts, as
    // does an unset one where no dialog can be shown.
    if (!given.isEmpty() || !hasDisplay() || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        const bool start = given != QLatin1String("quit");
        qWarning().noquote() << "--> the running reader does not answer;" << (start ? "starting anyway" : "quitting");
        co_return start;
    }
    QMessageBox box(QMessageBox::Warning, kUnansweredTitle,
        QStringLiteral("The reader is already running on this data folder but does not answer: it may be busy or "
                       "stopped. Starting another one beside it may lose what either of them writes."));
    box.setObjectName(QStringLiteral("unansweredInstance"));
    QPushButton *start = box.addButton(QStringLiteral("Start anyway"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
    box.setDefaultButton(start);
    box.open();
    // The box lives in the coroutine's frame and is awaited, so the event loop keeps running while
    // the user decides.
    co_await qCoro(&box, &QMessageBox::finished);
    // Escape or closing the window counts as the one reject button, so only "Start anyway", which
    // Enter presses as the default, gives true.
    const bool started = box.clickedButton() == start;
    qWarning().noquote() << "--> the running reader does not answer;"
                         << (started ? "the user started anyway" : "the user quit");
    co_return started;
}
