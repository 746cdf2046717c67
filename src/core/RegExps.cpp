/*
 * Rewrites JavaScript-style patterns for Qt's engine and defines the shared expressions through
 * one macro, so that each goes through the same conversion before it is compiled.
 */
#include "core/RegExps.h"

QString jsPattern(const QString &pattern)
{
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A backslash and its follower are consumed as a pair. An escaped backslash before "u4e00"
        // therefore stays as it is, since its second backslash cannot start an escape.
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            const QChar n = pattern.at(i + 1);
            if (n == QLatin1Char('u') && i + 5 < pattern.size()) {
                const QString hex = pattern.mid(i + 2, 4);
                bool ok = false;
                hex.toUInt(&ok, 16);
                if (ok && hex.size() == 4) {
                    out += QStringLiteral("\\x{") + hex + QLatin1Char('}');
                    i += 5;
                    continue;
                }
            }
            out += c;
            out += n;
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

QRegularExpression jsRegExp(const QString &pattern, QRegularExpression::PatternOptions options)
{
    return QRegularExpression(jsPattern(pattern), options);
}

// The static inside each function compiles its pattern on the first call, and the returned
// reference stays valid for later ones. `pattern` must be a string literal, as QStringLiteral
// demands.
#define READER_REGEXP(fn, pattern)                                                                                     \
    const QRegularExpression &RegExps::fn()                                                                            \
    {                                                                                                                  \
        static const QRegularExpression re = jsRegExp(QStringLiteral(pattern));                                        \
        return re;                                                                                                     \
    }

READER_REGEXP(htmlTag, "<[^>]+>")
READER_REGEXP(noWords, "[^a-zA-Z0-9_\\u4e00-\\u9fa5]+")
READER_REGEXP(htmlWhiteSpace, "[\\u00a0\\u2002\\u2003\\u2009]+")
READER_REGEXP(url, "^(((ht|f)tps?)://)?[\\w-]+(\\.[\\w-]+)+([\\S.,@?^=%&:/~+#-]*[\\w@?^=%&/~+#-])?$")
READER_REGEXP(engineUrl, "^(((ht|f)tps?)://)?[\\w-]+(\\.[\\w-]+)+([\\S.,@?^=%&:/~+#-{}]*[\\w@?^=%&/~+#-{}])?$")
READER_REGEXP(innerUrl, "(((ht|f)tps?)://)?[\\w-]+(\\.[\\w-]+)+([\\S.,@?^=%&:/~+#-]*[\\w@?^=%&/~+#-])?")
READER_REGEXP(newline, "[\r\n]+")
READER_REGEXP(noLetters, "[^а-яА-ЯёЁ\\u0F00-\\u0FFF\\u1800-\\u18AF\\u0900-\\u097F\\u4e00-\\u9fa5]+")
READER_REGEXP(talkNewline,
    "[“\"『【〖﹃︻]([^“\"『【〖﹃︻︼﹄〗】』”]+)[︼﹄〗】』\"”][\\u3002\\uff0c\\u3001\\uff1b\\uff1f\\uff01\\u3002"
    "\\u201c\\u201d\\u2018\\u2019\\uff08\\uff09\\u3010\\u3011\\u300a\\u300b]?[\\s\\n\\r]*")
