#pragma once

#include <QCoroTask>

#include "context/ContextSetting.h"
#include <QString>

#include <functional>

// A version text compared piece by piece ("2.2.9" < "2.2.10").
class Version
{
public:
    explicit Version(QString version)
        : version(std::move(version))
    {
    }
    QString version;

    int compareTo(const Version &other) const;
    bool operator<(const Version &other) const { return compareTo(other) < 0; }
    bool operator==(const Version &other) const { return compareTo(other) == 0; }
};

namespace FileExt {
// Deletes the file; false instead of an error when that fails.
QCoro::Task<bool> deleteWithoutException(QString path);
} // namespace FileExt

namespace GetExt {
// Whether the app shows its dark theme: theme mode dark, or system (or unset) with a dark
// desktop (PrefsSystem::isDark, defined with the preferences, which read the desktop's
// colour scheme).
bool isDarkMode();
} // namespace GetExt
