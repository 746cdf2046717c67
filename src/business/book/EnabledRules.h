#pragma once

#include "business/model/RuleRecords.h"
#include "models/Book.h"

#include <QMetaType>

#include <vector>

Q_DECLARE_METATYPE(ReplaceRule)

// The replace rules kept on a book object (Book::enabledRules).
namespace EnabledRules {

// Empty while none are computed.
std::vector<ReplaceRule> of(const Book &book);
void set(Book &book, const std::vector<ReplaceRule> &rules);

} // namespace EnabledRules
