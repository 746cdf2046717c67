#pragma once

#include "business/cachebook/CacheBookService.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Reader3rdLogic;

// What the bars ask of the open book besides turning its pages: another source, caching, the
// source's login, its removal, and the routes to its speech, web page, details and the reading
// settings.
class Read3rdBookActions : public QObject
{
    Q_OBJECT
public:
    explicit Read3rdBookActions(Reader3rdLogic &reader);
    ~Read3rdBookActions() override;

    // The share of the chapter where read-aloud starts for the page in slot 0.
    std::optional<double> speechPercent() const;
    void toSpeech();
    void toWeb();
    // Opens the in-app web view.
    void openWeb(const QString &url, const QString &title, const QString &transcode = QString());
    void toBookInfo();
    void toMore();
    void toggleDarkMode();
    // The book from another source; the slots are laid out again from it.
    void changeSource();
    // Starts or pauses caching the book; `cacheBook` holds the record.
    void cache(bool showDialog = true, bool showToast = true, std::function<void()> onSuccess = {});
    CacheBookPtr cacheBook() const { return m_cacheBook; }
    // Whether the source names a login page.
    bool hasLogin() const;
    // Opens the source's login page; the chapter is fetched again when it closes.
    void toLoginSource();
    // Takes the book off the shelf and out of the history, then leaves the reader.
    void removeBook();

private:
    QCoro::Task<void> changeSourceTask();
    QCoro::Task<void> cacheTask(bool showDialog, bool showToast, std::function<void()> onSuccess);
    QCoro::Task<void> loginTask();
    QCoro::Task<void> removeTask();

    Reader3rdLogic &m_reader;
    CacheBookPtr m_cacheBook;
};
