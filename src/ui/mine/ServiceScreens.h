#pragma once

#include "business/cachebook/CacheBookLogic.h"
#include "business/download/DownloadLogic.h"
#include "router/ScreenController.h"

#include <QCoroTask>
#include <QQmlEngine>

// The cached books ("/mine/cacheBook") over the caching service's list.
class CachedBooksScreen : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    // The service's list, its rows and what a row does, for the page.
    Q_PROPERTY(QAbstractItemModel *model READ model CONSTANT FINAL)
public:
    explicit CachedBooksScreen(QObject *parent = nullptr);
    CacheBookLogic *logic() { return &m_logic; }
    QAbstractItemModel *model() { return m_logic.model(); }
    // Opens the row's book in the reader.
    Q_INVOKABLE void tap(int row);
    Q_INVOKABLE void remove(int row) { m_logic.remove(row); }
    Q_INVOKABLE void toggle(int row) { m_logic.toggle(row); }

    Q_INVOKABLE void exportRow(int row);
    Q_INVOKABLE void removeDay(const QString &day);
    Q_INVOKABLE void clearRange(int range);

Q_SIGNALS:
    void cleared(bool ok);

protected:
    void onReady() override { m_logic.onReady(); }
    void onClose() override { m_logic.onClose(); }

private:
    ScreenTask runCleared(QCoro::Task<void> task);
    ScreenTask openBook(CacheBookPtr record);
    CacheBookLogic m_logic;
};

// The downloads ("/mine/download") over the download service's list. A tap opens a finished
// download in the reader by its kind.
class DownloadsScreen : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    // The service's list and its rows, for the page.
    Q_PROPERTY(QAbstractItemModel *model READ model CONSTANT FINAL)
public:
    explicit DownloadsScreen(QObject *parent = nullptr);
    DownloadLogic *logic() { return &m_logic; }
    QAbstractItemModel *model() { return m_logic.model(); }
    Q_INVOKABLE void remove(int row) { m_logic.remove(row); }

    // The book a finished download opens as: TXT or EPUB by the file's suffix; none for an
    // unfinished download or another kind (with the reason's translation key).
    static std::optional<Book> bookOf(const DownTask &task, QString *refusal = nullptr);

    Q_INVOKABLE void openRow(int row);
    // The task button: pause, resume, or hand a finished file to the export exit.
    Q_INVOKABLE void actRow(int row);
    Q_INVOKABLE void removeDay(const QString &day);
    Q_INVOKABLE void clearRange(int range);

Q_SIGNALS:
    void cleared(bool ok);

protected:
    void onReady() override { m_logic.onReady(); }
    void onClose() override { m_logic.onClose(); }

private:
    ScreenTask runCleared(QCoro::Task<void> task);
    ScreenTask runOpen(Book book);
    DownloadLogic m_logic;
};
