#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

class Reader3rdLogic;

// The chapter list as the reader uses it: the jump to a chapter chosen in the list, and the views
// rebuilt when the list of the open book changes.
class Read3rdToc : public QObject
{
    Q_OBJECT
public:
    explicit Read3rdToc(Reader3rdLogic &reader);
    ~Read3rdToc() override;

    // Opens a chapter by its URL and closes the panels; an unknown URL only closes them.
    Q_INVOKABLE void toChapter(const QString &chapterUrl);
    // Follows the chapter lists' changes until close().
    void listen();
    void close();

private:
    Reader3rdLogic &m_reader;
    QMetaObject::Connection m_tocConnection;
};
