#pragma once

#include <QRegularExpression>
#include <QStringList>

// Patterns the app shares.
struct AppPattern {
    // A content type that names XML ("text/xml", "application/rss+xml; charset=utf-8").
    static const QRegularExpression &xmlContentTypeRegex();
};

// Short names of the alternative launcher icons, "icon_02" to "icon_25".
struct AppIconNames {
    static const QStringList &values();
};
