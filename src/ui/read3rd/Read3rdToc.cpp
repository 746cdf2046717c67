/*
 * Turns a chapter URL into the index the reader jumps to, and passes on changes of the open book's
 * chapter list as the reader's updated() signal between listen() and close().
 */
#include "ui/read3rd/Read3rdToc.h"

#include "ui/read3rd/Reader3rdLogic.h"

Read3rdToc::Read3rdToc(Reader3rdLogic &reader)
    : QObject(&reader)
    , m_reader(reader)
{
}

Read3rdToc::~Read3rdToc() = default;

void Read3rdToc::toChapter(const QString &chapterUrl)
{
    const std::shared_ptr<Book> book = m_reader.book();
    for (qsizetype i = 0; i < book->chapters.size(); ++i)
        if (book->chapters[i]->url == chapterUrl) {
            // No page is named, so choosing the chapter already open keeps its current page.
            m_reader.openAt(int(i), std::nullopt);
            return;
        }
    m_reader.setPanel(ReadPanel::none);
}

void Read3rdToc::listen()
{
    m_tocConnection = connect(&BookOnRead::tocController(), &TocController::changed, this, [this](const QString &url) {
        if (url == m_reader.book()->bookUrl)
            Q_EMIT m_reader.updated();
    });
}

void Read3rdToc::close()
{
    disconnect(m_tocConnection);
}
