#pragma once

#include "ui/library/ResultLogic.h"

#include <QSet>

// Another source for one book: its name and author searched over every stored source, the
// results in the tabs of the search results, the current and already tried sources marked.
// The picked book is the route's result; the book's own source gives none.
class ChangeSourceLogic : public ResultLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
public:
    // `argument`: the book as the routes carry it (its JSON form as a map); without one the
    // argument of the "/change" route on top is read when the page is ready.
    explicit ChangeSourceLogic(const QVariant &argument = {}, QObject *parent = nullptr);

    const Book &book() const { return m_book; }
    const QSet<QString> &triedUrls() const { return m_tried; }

    // "current", "tried" or "" for the (first) book of a row.
    QString mark(int tab, int row) const override;
    QString markOf(const Book &book) const;
    bool changing() const override { return true; }
    // Picks the book of a row; a group of two or more opens its books instead.
    void pick(int tab, int row) override;
    // Ends the page with this book (none when it is the current one).
    void change(std::shared_ptr<Book> book);

protected:
    ScreenTask start() override;

private:
    Book m_book;
    QSet<QString> m_tried;
};
