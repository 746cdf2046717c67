/*
 * Builds the shared pattern and the icon name list once, on first use.
 */
#include "business/permissions/AppConstants.h"

const QRegularExpression &AppPattern::xmlContentTypeRegex()
{
    // In "application/rss+xml" the \w* takes "rss"; in "text/xml" it takes nothing.
    static const QRegularExpression re(QStringLiteral(R"((application|text)/\w*\+?xml.*)"));
    return re;
}

const QStringList &AppIconNames::values()
{
    static const QStringList names = [] {
        QStringList out;
        for (int i = 2; i <= 25; ++i)
            out << QStringLiteral("icon_%1").arg(i, 2, 10, QLatin1Char('0'));
        return out;
    }();
    return names;
}
