/*
 * Turns events and their enums into readable text of the form Name{field: value}. The event
 * methods build on small helpers for lists, booleans and real numbers, and on free toString
 * functions that look an enum value up in a name table.
 */
#include "event/AppEvents.h"

namespace {
QString listText(const QStringList &list)
{
    return QLatin1Char('[') + list.join(QStringLiteral(", ")) + QLatin1Char(']');
}
QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}
// Real numbers print with a fraction part, as 0.5 or 1.0.
QString realText(double v)
{
    QString s = QString::number(v, 'g', 17);
    // Seventeen digits keep a double exact but print 0.1 as 0.10000000000000001. A whole value
    // such as -1 has no point yet and becomes -1.0; exponent forms, inf and nan are left alone.
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1String("inf"))
        && !s.contains(QLatin1String("nan")))
        s += QStringLiteral(".0");
    return s;
}
} // namespace

QString toString(AppLifecycleState state)
{
    // Indexed by the enum's value without a range check, so the order must match
    // AppLifecycleState; the two tables below depend on their enums in the same way.
    static const char *names[] = { "resumed", "inactive", "hidden", "paused", "detached" };
    return QStringLiteral("AppLifecycleState.") + QLatin1String(names[int(state)]);
}

QString toString(SiteType type)
{
    static const char *names[] = { "favorite", "history", "engine" };
    return QStringLiteral("SiteType.") + QLatin1String(names[int(type)]);
}

QString toString(ImportType type)
{
    static const char *names[] = { "txt", "epub", "source", "rule", "txtTocRule", "rssSource", "font", "image", "tts",
        "role", "onnx", "theme", "bookList", "zip" };
    return QStringLiteral("ImportType.") + QLatin1String(names[int(type)]);
}

QString AppLifeEvent::toString() const
{
    // The leading :: is needed because the member toString hides the free functions.
    return QStringLiteral("AppLifeEvent{state: ") + ::toString(state) + QLatin1Char('}');
}

QString RouteEvent::toString() const
{
    return QStringLiteral("RouteEvent{routing: ") + routing + QStringLiteral(", previous: ") + previous
        + QLatin1Char('}');
}

QString ShelfEvent::toString() const
{
    return QStringLiteral("ShelfEvent{bookUrls: ") + listText(bookUrls) + QLatin1Char('}');
}

QString SourceEvent::toString() const
{
    return QStringLiteral("SourceEvent{updateExplore: ") + boolText(updateExplore) + QLatin1Char('}');
}

QString ReadEvent::toString() const
{
    // An absent read state prints as null, distinct from false.
    return QStringLiteral("ReadEvent{boolUrl: ") + bookUrl + QStringLiteral(", chapterUrls: ") + listText(chapterUrls)
        + QStringLiteral(", read: ") + (read ? boolText(*read) : QStringLiteral("null")) + QStringLiteral(", gain: ")
        + boolText(gain) + QLatin1Char('}');
}

QString SiteEvent::toString() const
{
    return QStringLiteral("SiteEvent{type: ") + ::toString(type) + QLatin1Char('}');
}

QString FileEvent::toString() const
{
    return QStringLiteral("FileEvent{path: ") + (path ? *path : QStringLiteral("null")) + QStringLiteral(", data: ")
        + ::toString(data) + QLatin1Char('}');
}

QString TtsEvent::toString() const
{
    return QStringLiteral("TtsEvent{url: ") + url + QStringLiteral(", progress: ") + realText(progress)
        + QLatin1Char('}');
}
