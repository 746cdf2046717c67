#pragma once

#include "business/model/Feeds.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace RemoteFeeds {

// Reads one of the maker's feeds, a JSON list of dialog options. None when the request fails or
// the answer is no list; an empty list when an entry does not read (printed after `label`).
// The request waits for the window's first frame.
QCoro::Task<std::optional<QList<DialogOptions>>> fetch(QString url, QString label);

} // namespace RemoteFeeds
