#pragma once

#include "ui/read3rd/engine/ReaderModels.h"

#include "event/Event.h"

#include <QCoroTask>
#include <QObject>

#include <vector>

class Reader3rdLogic;

// The bookmarks of the open book as the reader uses them: whether the page shown is marked, the
// mark of that page switched on and off, and the jump to a mark chosen in the chapter panel.
class Read3rdBookmark : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool inBookmark READ inBookmark NOTIFY inBookmarkChanged FINAL)
public:
    explicit Read3rdBookmark(Reader3rdLogic &reader);
    ~Read3rdBookmark() override;

    bool inBookmark() const { return m_inBookmark; }
    void setInBookmark(bool marked);
    // Adds a mark for the page shown, or removes the one it has.
    QCoro::Task<void> toggleBookmark();
    Q_INVOKABLE void toggle();
    // Reads whether a page is marked once it settles.
    void checkPage(const ReaderPageData &page);
    QCoro::Task<void> updateInBookmark(ReaderPageData page);
    // Opens the page of a mark and closes the panels.
    Q_INVOKABLE void toBookmark(int chapterIndex, int chapterPos);
    // Follows the bookmark events of the app until close().
    void listen();
    void close();

Q_SIGNALS:
    void inBookmarkChanged();

private:
    QCoro::Task<void> reload();

    Reader3rdLogic &m_reader;
    bool m_inBookmark = false;
    std::vector<Subscription> m_subscriptions;
};
