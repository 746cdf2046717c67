/*
 * Converts Chinese text one code point at a time through two hash maps built from one table file.
 * init() reads and parses the file on a worker thread and stores the shared table in the context's
 * state; the conversions look it up there and return the text as it came while it is absent.
 * Callers that arrive during a load await the same future.
 */
#include "business/opencc/SimpleOpenCC.h"

#include "context/AppContext.h"

#include <QCoroFuture>
#include <QFile>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

SimpleOpenCC::State &SimpleOpenCC::state()
{
    return AppContext::current().get<State>();
}

SimpleOpenCC::Table SimpleOpenCC::parse(const QString &text)
{
    Table table;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        qsizetype end = i;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        // The line "国國" gives s2t 国 to 國 and t2s 國 to 国; longer or shorter lines add nothing.
        if (end - i == 2) {
            const QChar a = text[i];
            const QChar b = text[i + 1];
            if (a != u'#' && !(a.isHighSurrogate() && b.isLowSurrogate())) {
                table.s2t.insert(a.unicode(), b.unicode());
                table.t2s.insert(b.unicode(), a.unicode());
            }
        }
        i = end;
        while (i < n && (text[i] == u'\r' || text[i] == u'\n'))
            ++i;
    }
    return table;
}

SimpleOpenCC::Table SimpleOpenCC::readTable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QString("cannot read the conversion table " + path + ": " + file.errorString()).toStdString());
    if (file.size() > kMaxAssetBytes)
        throw std::runtime_error(QString("conversion table too large: " + path).toStdString());
    // Asking for one byte beyond the limit exposes a file that grew after the size check.
    const QByteArray bytes = file.read(kMaxAssetBytes + 1);
    if (bytes.size() > kMaxAssetBytes)
        throw std::runtime_error(QString("conversion table too large: " + path).toStdString());
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw std::runtime_error(QString("conversion table is not UTF-8 text: " + path).toStdString());
    return parse(text);
}

QCoro::Task<void> SimpleOpenCC::init()
{
    State &st = state();
    if (st.table)
        co_return;
    if (!st.pending) {
        const QString path = assetPath;
        st.pending = QtConcurrent::run([path]() -> Loaded {
            // A failure travels as text inside the result, so each waiter can throw it on its own
            // side.
            try {
                return Loaded { std::make_shared<const Table>(readTable(path)), {} };
            } catch (const std::exception &e) {
                return Loaded { nullptr, QString::fromUtf8(e.what()) };
            }
        });
    }
    // A copy of the future, because the first waiter to resume clears the pending one while others
    // still wait on theirs.
    QFuture<Loaded> pending = *st.pending;
    const Loaded loaded = co_await pending;
    State &after = state();
    // After a failed load an earlier waiter may already have started a retry; that future is
    // unfinished and must stay for its own callers.
    if (after.pending && after.pending->isFinished())
        after.pending.reset();
    if (!loaded.table)
        throw std::runtime_error(loaded.error.toStdString());
    if (!after.table)
        after.table = loaded.table;
}

bool SimpleOpenCC::isLoaded()
{
    return state().table != nullptr;
}

QString SimpleOpenCC::convert(const Map &map, const QString &text)
{
    if (map.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = text[i].unicode();
        // A pair such as D840 DC00 is looked up as the single key U+20000; a lone surrogate is
        // looked up as itself.
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const auto it = map.constFind(cp);
        const char32_t mapped = it == map.constEnd() ? cp : *it;
        if (QChar::requiresSurrogates(mapped)) {
            out.append(QChar(QChar::highSurrogate(mapped)));
            out.append(QChar(QChar::lowSurrogate(mapped)));
        } else {
            out.append(QChar(char16_t(mapped)));
        }
    }
    return out;
}

QString SimpleOpenCC::simplifiedToTraditional(const QString &text)
{
    // Holding a share keeps the table alive for the whole conversion.
    const auto table = state().table;
    return table ? convert(table->s2t, text) : text;
}

QString SimpleOpenCC::traditionalToSimplified(const QString &text)
{
    const auto table = state().table;
    return table ? convert(table->t2s, text) : text;
}

SimpleOpenCC::Direction SimpleOpenCC::directionOf(const QString &mode)
{
    // The order decides for names with both parts: "s2t" goes traditional and "t2s" simplified,
    // while "s2s" would match here first.
    if (mode.contains(QLatin1String("s2")))
        return Direction::toTraditional;
    if (mode.contains(QLatin1String("2s")))
        return Direction::toSimplified;
    return Direction::none;
}

QString SimpleOpenCC::convertFor(const QString &mode, const QString &text)
{
    switch (directionOf(mode)) {
    case Direction::toTraditional:
        return simplifiedToTraditional(text);
    case Direction::toSimplified:
        return traditionalToSimplified(text);
    case Direction::none:
        break;
    }
    return text;
}
