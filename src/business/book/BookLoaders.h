#pragma once

#include "business/book/BookFamily.h"
#include "business/localbook/LocalBookError.h"

#include "models/Book.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

class RuleCancelToken;

// Hands a loader's chapter list (partial or final) to the chapter-list load of BookOnRead.
using ChapterListHook = std::function<void(QList<std::shared_ptr<Chapter>> list)>;
using BookCancelToken = std::shared_ptr<RuleCancelToken>;

// The two loaders of one book family. `chapters` fills the book's chapter list, reporting
// each list it has through the hook; `content` fills the chapter's raw `content`. Both
// report failure by throwing.
struct FamilyLoader {
    std::function<QCoro::Task<void>(std::shared_ptr<Book> book, BookCancelToken cancel, ChapterListHook hook)> chapters;
    std::function<QCoro::Task<void>(std::shared_ptr<Book> book, std::shared_ptr<Chapter> chapter)> content;
};

// An error of the content pipeline whose text is shown to the user as it is; for a local book
// whose file cannot be read, with the reason.
class BookError : public std::runtime_error
{
public:
    explicit BookError(const QString &text, std::optional<LocalFault> localFault = std::nullopt)
        : std::runtime_error(text.toStdString())
        , m_text(text)
        , m_localFault(localFault)
    {
    }
    const QString &text() const { return m_text; }
    std::optional<LocalFault> localFault() const { return m_localFault; }

private:
    QString m_text;
    std::optional<LocalFault> m_localFault;
};

// The loaders of every family, held by the application context. The constructor installs
// the built-in loaders, one call to set() per family.
class BookLoaders
{
public:
    BookLoaders();

    // The table of the current context.
    static BookLoaders &current();

    void set(BookFamily family, FamilyLoader loader);
    // The family's loaders; empty functions when the family has none.
    FamilyLoader of(BookFamily family) const;

private:
    std::map<BookFamily, FamilyLoader> m_loaders;
};
