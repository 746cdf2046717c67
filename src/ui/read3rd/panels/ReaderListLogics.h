#pragma once

#include "business/model/Bookmark.h"
#include "event/Event.h"
#include "models/Book.h"
#include "ui/components-shared/ChangedProperties.h"
#include "ui/read3rd/panels/PanelRowModels.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class FlipTimer;
class Read3rdBookmark;
class Read3rdSearch;

// The bookmark tab: the open book's bookmarks, filtered by chapter name and ordered; a mark
// chosen opens through the reader's bookmarks.
class Bookmark3rdLogic : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ReaderPanelsLogic")
    Q_PROPERTY(BookmarkRowModel *bookmarks READ bookmarkModel CONSTANT FINAL)
    Q_PROPERTY(int total READ total NOTIFY totalChanged FINAL)
    Q_PROPERTY(bool isPositive READ isPositive NOTIFY isPositiveChanged FINAL)
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged FINAL)
public:
    explicit Bookmark3rdLogic(Read3rdBookmark &reader, QObject *parent = nullptr);
    ~Bookmark3rdLogic() override;

    // Takes the book, empties the filter and reloads its bookmarks.
    void setBook(std::shared_ptr<Book> book);
    // The bookmarks shown: filtered (case-sensitive, by chapter name) and ordered.
    std::vector<Bookmark> bookmarks() const;
    BookmarkRowModel *bookmarkModel() { return &m_rows; }
    int total() const { return int(bookmarks().size()); }
    bool isPositive() const { return m_positive; }
    QString filterText() const { return m_filter; }
    void setFilterText(const QString &text);

    Q_INVOKABLE void toggleOrder();
    // The row's bookmark by its id.
    Q_INVOKABLE void toBookmark(const QString &id);
    Q_INVOKABLE void remove(const QString &id);
    // Reads the book's bookmarks from the database again.
    QCoro::Task<void> reload();

Q_SIGNALS:
    void totalChanged();
    void isPositiveChanged();
    void filterTextChanged();

private:
    std::optional<Bookmark> find(const QString &id) const;
    // Shows the bookmarks anew and fires the signals of the properties that changed.
    void changed();

    Read3rdBookmark &m_reader;
    std::shared_ptr<Book> m_book = std::make_shared<Book>();
    std::vector<Bookmark> m_all;
    QString m_filter;
    bool m_positive = true;
    Subscription m_subscription;
    BookmarkRowModel m_rows { this };
    ChangedProperties m_changes { this, staticMetaObject };
};

// A hit of the full-text search, as the chapter-text search gives it.
struct FtsHit {
    QString url;
    std::optional<QString> bookUrl;
    QString title;
    std::optional<QString> pureTitle;
    std::optional<QString> content;
    std::optional<QString> pureContent;
    std::optional<qint64> pos;
    std::optional<qint64> purePos;

    QString shownTitle() const { return pureTitle && !pureTitle->isEmpty() ? *pureTitle : title; }
    QString shownContent() const
    {
        return pureContent && !pureContent->isEmpty() ? *pureContent : content.value_or(QString());
    }
};

// The search tab: the stored chapter texts of the open book searched for a keyword, run again
// a moment after the last keystroke. The keyword searched is the one the reader's pages mark, and
// a hit chosen opens through the reader's search.
class FtsLogic : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ReaderPanelsLogic")
    Q_PROPERTY(HitRowModel *results READ resultModel CONSTANT FINAL)
    Q_PROPERTY(int total READ total NOTIFY totalChanged FINAL)
    Q_PROPERTY(bool isPositive READ isPositive NOTIFY isPositiveChanged FINAL)
    Q_PROPERTY(QString keyword READ keyword WRITE setKeyword NOTIFY keywordChanged FINAL)
public:
    static constexpr int kDebounceMs = 300;

    explicit FtsLogic(Read3rdSearch &reader, QObject *parent = nullptr);
    ~FtsLogic() override;

    // Takes the book, empties the keyword and the results.
    void setBook(std::shared_ptr<Book> book);
    QString keyword() const { return m_keyword; }
    // Sets the keyword; the search runs once typing pauses.
    void setKeyword(const QString &keyword);
    // Searches for the keyword now; an older search still running is dropped.
    QCoro::Task<void> search();
    std::vector<FtsHit> ftsResults() const;
    HitRowModel *resultModel() { return &m_rows; }
    int total() const { return int(m_results.size()); }
    bool isPositive() const { return m_positive; }

    Q_INVOKABLE void toggleOrder();
    Q_INVOKABLE void toFts(int row);

Q_SIGNALS:
    void totalChanged();
    void isPositiveChanged();
    void keywordChanged();

private:
    // Shows the hits anew and fires the signals of the properties that changed.
    void changed();

    Read3rdSearch &m_reader;
    std::shared_ptr<Book> m_book = std::make_shared<Book>();
    QString m_keyword;
    bool m_positive = true;
    std::vector<FtsHit> m_results;
    int m_generation = 0;
    std::unique_ptr<FlipTimer> m_timer;
    HitRowModel m_rows { this };
    ChangedProperties m_changes { this, staticMetaObject };
};
