/*
 * Turns a source's exploreUrl into the list of discovery children, and reads and writes the
 * discovery records as JSON. The text may be a script, whose result is then parsed like plain
 * text, either as a JSON array or as title::url pieces. Finished lists are kept per application
 * context under a hash of the source's URL and explore text, so a change to either leads to a new
 * parse.
 */
#include "models/Discovery.h"

#include "context/AppContext.h"

#include "core/JsonValue.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

using namespace jsonread;

DiscoveryChild DiscoveryChild::fromJson(const ojson &v)
{
    DiscoveryChild c;
    if (v.is_object())
        rec::readJson(v, c);
    return c;
}

ojson DiscoveryChild::toJson() const
{
    return rec::toJson(*this);
}

// The current time in milliseconds serves as a url until the caller sets one, as
// BookSource::discovery does.
Discovery Discovery::empty()
{
    Discovery d;
    d.url = QString::number(QDateTime::currentMSecsSinceEpoch());
    return d;
}

ojson Discovery::toJson() const
{
    return rec::toJson(*this);
}

// Empty text means no children, but broken JSON or a value that is not an array throws. Unlike
// getDiscoveryChildren, it keeps children without a url.
QList<DiscoveryChild> discoveryChildrenFromSql(const QString &t)
{
    QList<DiscoveryChild> out;
    if (t.isEmpty())
        return out;
    QString error;
    const std::optional<ojson> decoded = JsonValue::strictDecode(t, &error);
    if (!decoded)
        throw TypeError(error.toStdString());
    const ojson &v = *decoded;
    if (!v.is_array())
        throw TypeError(std::string("type '") + v.type_name() + "' is not a subtype of type 'List<dynamic>'");
    for (const ojson &e : v)
        out << DiscoveryChild::fromJson(e);
    return out;
}

QList<DiscoveryChild> getDiscoveryChildren(const BookSource &source)
{
    // The parsed lists of one application context.
    struct Cache {
        QMutex mutex;
        QHash<QString, QList<DiscoveryChild>> lists;
    };
    Cache &c = AppContext::current().get<Cache>();
    QMutex &mutex = c.mutex;
    QHash<QString, QList<DiscoveryChild>> &cache = c.lists;
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(QString(source.bookSourceUrl + source.exploreUrl).toUtf8(), QCryptographicHash::Md5)
            .toHex());
    {
        // The lock covers the lookup only, so no script runs while it is held. Two callers may
        // therefore parse the same text at once, and the later insert replaces the earlier.
        QMutexLocker lock(&mutex);
        if (auto it = cache.constFind(key); it != cache.constEnd())
            return *it;
    }
    if (source.exploreUrl.isEmpty())
        return {};
    QList<DiscoveryChild> kinds;
    try {
        QString t = source.exploreUrl;
        const QString lower = t.toLower();
        if (lower.startsWith(QStringLiteral("<js>")) || lower.startsWith(QStringLiteral("@js:"))) {
            QString script;
            if (t.startsWith(QLatin1Char('@'))) {
                script = t.mid(4);
            } else {
                const qsizetype end = t.lastIndexOf(QLatin1Char('<'));
                if (end < 4)
                    throw std::runtime_error("script has no closing tag");
                script = t.mid(4, end - 4);
            }
            const ojson r = source.evalJS(script);
            // A null result becomes empty text, which yields one piece without a url and so no
            // children.
            t = r.is_null() ? QString() : textForm(r);
        }
        if (!t.isEmpty() && t.startsWith(QLatin1Char('['))) {
            const ojson list = BookSource::tryJsonDecode(t);
            if (list.is_array()) {
                QList<DiscoveryChild> parsed;
                for (const ojson &e : list)
                    parsed << DiscoveryChild::fromJson(e);
                // Assigned only once the whole array is read, so a throw on one element leaves no
                // partial list.
                kinds = parsed;
            }
        } else {
            // A run of separators counts as one. "Hot::/hot&&New::/new" gives two children, titled
            // Hot and New, with urls /hot and /new.
            static const QRegularExpression sep(QStringLiteral("(&&|\n)+"));
            for (const QString &piece : t.split(sep)) {
                const QStringList parts = piece.split(QStringLiteral("::"));
                DiscoveryChild c;
                c.title = parts.value(0);
                c.url = parts.size() > 1 ? parts.at(1) : QString();
                kinds << c;
            }
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("getDiscoveryChildren Error: ") + QString::fromUtf8(e.what());
    }
    QList<DiscoveryChild> out;
    for (DiscoveryChild &c : kinds) {
        // Set after parsing so that children from both text forms get them. Those without a url,
        // such as a bare title, are dropped.
        c.parent = source.bookSourceName;
        c.baseUrl = source.bookSourceUrl;
        if (!c.url.isEmpty())
            out << c;
    }
    QMutexLocker lock(&mutex);
    cache.insert(key, out);
    return out;
}

ojson RssArticle::toJson() const
{
    return rec::toJson(*this);
}

ojson HttpTts::toJson() const
{
    return rec::toJson(*this);
}
