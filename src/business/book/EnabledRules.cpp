/*
 * Converts between the variant list a book may hold and a typed vector of replace rules; an unset
 * list reads as an empty vector, so callers cannot tell it from a list set to empty.
 */
#include "business/book/EnabledRules.h"

namespace EnabledRules {

std::vector<ReplaceRule> of(const Book &book)
{
    std::vector<ReplaceRule> rules;
    if (!book.enabledRules)
        return rules;
    rules.reserve(size_t(book.enabledRules->size()));
    for (const QVariant &v : *book.enabledRules)
        rules.push_back(v.value<ReplaceRule>());
    return rules;
}

void set(Book &book, const std::vector<ReplaceRule> &rules)
{
    QVariantList list;
    list.reserve(qsizetype(rules.size()));
    for (const ReplaceRule &r : rules)
        list.append(QVariant::fromValue(r));
    book.enabledRules = std::move(list);
}

} // namespace EnabledRules
