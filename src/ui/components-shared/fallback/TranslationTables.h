#pragma once

#include <QString>

#include <utility>
#include <vector>

// The key-to-text table of one UI locale ("en_US", "zh_CN", "zh_HK"); empty for others.
const std::vector<std::pair<const char *, const char *>> &translationTable(const QString &locale);
