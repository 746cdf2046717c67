#pragma once

#include "core/models/JsonRead.h"
#include "core/models/RecordFields.h"
#include "models/Book.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A find-and-replace rule for chapter titles and texts. Its JSON form is the replace-rule file
// format ("JingHuaGuiZe(…).json").
struct ReplaceRule {
    qint64 id = -1; // negative: not stored yet
    QString name, group, pattern, replacement, scope;
    bool scopeTitle = false, scopeContent = true;
    QString excludeScope;
    bool isEnabled = true, isRegex = true;
    qint64 timeoutMillisecond = 3000, sortOrder = 0;

    // Transient: set only by fromSelection; never stored, written or copied.
    std::optional<QString> selectedText;
    std::shared_ptr<Book> selectedBook;

    // Never throws: a value of the wrong type ends the reading there (printed), later keys
    // keep their defaults.
    static ReplaceRule fromJson(const ojson &v);
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }

    // Whether the rule applies to a book described by its name, URL, origin and origin name.
    bool scoped(const QStringList &keys) const;
    // A literal rule on chapter text proposed from a text selected in `book`.
    static ReplaceRule fromSelection(const QString &text, const std::shared_ptr<Book> &book);
    // A copy under `id`, without the scope filters.
    ReplaceRule copyWith(qint64 id) const;
};

// A named pattern for the chapter-title lines of a TXT file. Its JSON form is the
// chapter-title rule file format ("MuLuGuiZe(…).json").
struct TxtTocRule {
    qint64 id = -1; // negative: not stored yet
    QString name, rule, example;
    qint64 serialNumber = 0, enable = 0;

    // Throws jsonread::TypeError for a non-object or a text key holding another type.
    static TxtTocRule fromJson(const ojson &v);
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
    TxtTocRule copyWith(qint64 newId) const
    {
        TxtTocRule r = *this;
        r.id = newId;
        return r;
    }
};

// The copy of a replace rule leaves out its scope filters.
template <> struct rec::Fields<ReplaceRule> {
    using R = ReplaceRule;
    static constexpr auto list = List { field("id", &R::id), field("name", &R::name), field("group", &R::group),
        field("pattern", &R::pattern), field("replacement", &R::replacement), field("scope", &R::scope, noCopy),
        field("scopeTitle", &R::scopeTitle), field("scopeContent", &R::scopeContent),
        field("excludeScope", &R::excludeScope, noCopy), field("isEnabled", &R::isEnabled),
        field("isRegex", &R::isRegex), field("timeoutMillisecond", &R::timeoutMillisecond),
        field("sortOrder", &R::sortOrder) };
};

template <> struct rec::Fields<TxtTocRule> {
    using R = TxtTocRule;
    static constexpr auto list = List { field("id", &R::id), field("name", &R::name), field("rule", &R::rule),
        field("example", &R::example), field("serialNumber", &R::serialNumber), field("enable", &R::enable) };
};
