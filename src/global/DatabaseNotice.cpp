/*
 * Waits for both databases to open, logs each refusal and gathers the refused files into a single
 * warning box. The box does not block: the caller gets it while it is still on screen.
 */
#include "global/DatabaseNotice.h"

#include "business/dbm/DbmRegistry.h"
#include "ui/components-shared/AppTranslation.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QMessageBox>

#include <memory>

QString DatabaseNotice::text(const QString &path)
{
    return AppTranslation::text(
        QStringLiteral("error_databaseKept"), { { QStringLiteral("name"), QDir::toNativeSeparators(path) } });
}

QCoro::Task<QMessageBox *> DatabaseNotice::run()
{
    // Both registries are asked before the first wait, so that each opening has begun.
    const std::shared_ptr<ReaderDatabase> files[] { Dbm::_getShared().database(), Dbm::_getContentDbm().database() };
    QStringList notices;
    QStringList reasons;
    for (const auto &file : files) {
        // Waiting one after the other keeps notices and reasons in the same order, whichever file
        // finishes first.
        const std::optional<QString> refused = co_await file->openRefusal();
        if (!refused)
            continue;
        qWarning().noquote() << "-->" << file->path() << "was refused and left as it is:" << *refused;
        notices << text(file->path());
        reasons << *refused;
    }
    // A widget needs a QApplication; without one a refusal stays in the log and the caller gets
    // null, just as when both files opened.
    if (notices.isEmpty() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        co_return nullptr;
    auto *box = new QMessageBox(QMessageBox::Warning, AppTranslation::text(QStringLiteral("error_databaseKeptTitle")),
        notices.join(QStringLiteral("\n\n")), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("databaseKept"));
    box->setDetailedText(reasons.join(QLatin1Char('\n')));
    // The box deletes itself when closed, so a caller that keeps the pointer longer has to guard
    // it, for instance with a QPointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    co_return box;
}
