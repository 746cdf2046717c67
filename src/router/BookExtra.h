#pragma once

#include "models/Book.h"

#include <QCoroTask>
#include <QVariantMap>

#include <functional>

namespace BookExtra {

// A tap on a book tile: the tile's own action when it has one (finishing at once), else the
// book opens in the reader and the call finishes when the reader route goes.
QCoro::Task<void> toReadOrAction(Book book, std::function<void(const Book &)> action = {});

// The book as the reader route takes it: its JSON form as a map.
QVariantMap routeArgument(const Book &book);

} // namespace BookExtra
