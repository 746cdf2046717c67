/*
 * Reads, writes, copies and matches text rules. Reading differs by type: a damaged replace rule
 * still yields a rule, while a damaged title rule raises an error to the caller.
 */
#include "business/model/RuleRecords.h"

#include "business/model/RecordJson.h"

#include "common/Tr.h"

#include <QDebug>

ReplaceRule ReplaceRule::fromJson(const ojson &v)
{
    ReplaceRule r;
    try {
        recordjson::requireObject(v);
        // r is filled in place, so the keys read before a failure survive the catch.
        rec::readJson(v, r);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("ReplaceRule.fromJson: ") + QString::fromUtf8(e.what());
    }
    return r;
}

ojson ReplaceRule::toJson() const
{
    return rec::toJson(*this);
}

bool ReplaceRule::scoped(const QStringList &keys) const
{
    if (!isEnabled)
        return false;
    // The filter is matched whole, as a case-sensitive substring: "Dune" fits the key "Dune
    // Messiah", but "Dune,Emma" does not.
    auto anyContains = [&](const QString &filter) {
        for (const QString &k : keys)
            if (!k.isEmpty() && k.contains(filter))
                return true;
        return false;
    };
    // Exclusion is tested first, so it wins over a matching scope.
    if (!excludeScope.isEmpty() && anyContains(excludeScope))
        return false;
    const bool someKey = std::any_of(keys.begin(), keys.end(), [](const QString &k) { return !k.isEmpty(); });
    // When every key is empty, the scope is passed over and the rule applies.
    if (!scope.isEmpty() && someKey)
        return anyContains(scope);
    return true;
}

ReplaceRule ReplaceRule::fromSelection(const QString &text, const std::shared_ptr<Book> &book)
{
    ReplaceRule r;
    r.name = text.left(10);
    r.group = Tr::text(QStringLiteral("mine_replaceRule_form_selectedText"));
    r.pattern = text;
    r.isRegex = false;
    r.scope = book ? book->name : QString();
    r.selectedText = text;
    r.selectedBook = book;
    return r;
}

ReplaceRule ReplaceRule::copyWith(qint64 newId) const
{
    ReplaceRule r;
    // Fields marked noCopy stay at their empty defaults, so the copy is no longer tied to a book.
    rec::copyFields(*this, r);
    r.id = newId;
    return r;
}

TxtTocRule TxtTocRule::fromJson(const ojson &v)
{
    recordjson::requireObject(v);
    TxtTocRule r;
    rec::readJson(v, r);
    return r;
}

ojson TxtTocRule::toJson() const
{
    return rec::toJson(*this);
}
