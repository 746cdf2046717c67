#pragma once

#include "ui/read3rd/ReaderPageScroll.h"
#include "ui/read3rd/engine/ReaderModels.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class Reader3rdLogic;

// The pages that scroll inside (an image list, an HTML view): the page views register their
// scrolling view under the chapter's URL while they show it, and a page turn on such a page
// scrolls it by its visible height.
class Read3rdPageScroll : public QObject
{
    Q_OBJECT
public:
    explicit Read3rdPageScroll(Reader3rdLogic &reader);
    ~Read3rdPageScroll() override;

    // The scroll position of a page's image list or HTML view; none without one.
    std::optional<ReaderScrollPosition> getScrollController(const ReaderPageData &page) const;
    // A view that goes is dropped by itself.
    void registerScrollView(const QString &chapterUrl, QObject *view);
    void unregisterScrollView(const QString &chapterUrl, QObject *view);
    // Whether a page's scroll movement is under way.
    bool pageScrolling() const { return m_animation && m_animation->running(); }
    // One page on or back on a page that scrolls: a step of its view's height, at its end the
    // next or previous chapter.
    void turn(const ReaderPageData &page, bool forward);
    void close();

private:
    Reader3rdLogic &m_reader;
    QHash<QString, QPointer<QObject>> m_scrollViews;
    std::unique_ptr<ReaderScrollAnimation> m_animation;
};
