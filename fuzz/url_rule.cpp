// Analyses arbitrary URL rules the way a request does before any script runs: the option split,
// page lists, the option object and the query or form fields in every encoding.
#include "RuleError.h"
#include "UrlRule.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int page = int(data[0] % 9) - 1; // -1 .. 7
    const QString rule = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const auto [address, options] = UrlRule::splitOptions(rule);
    if (address.size() > rule.size() || (options && options->isEmpty()))
        __builtin_trap(); // an option part always starts with "{"
    QString expanded = address;
    try {
        expanded = UrlRule::replacePageLists(address, page);
        if (page < 1 && expanded != address)
            __builtin_trap(); // a page below 1 passes only where there is no page list
    } catch (const RuleError &) {
    }
    std::optional<QString> charset;
    if (options) {
        try {
            charset = UrlRule::parseOptions(*options).charset;
        } catch (const RuleError &) {
        }
    }
    const qsizetype q = expanded.indexOf(u'?');
    const QString query = q < 0 ? expanded : expanded.mid(q + 1);
    for (const std::optional<QString> &cs :
        { charset, std::optional<QString>(), std::optional<QString>(QStringLiteral("gbk")),
            std::optional<QString>(QStringLiteral("escape")), std::optional<QString>(QStringLiteral("utf-16le")) }) {
        const UrlRule::Fields fields = UrlRule::analyzeFields(query, cs);
        for (qsizetype i = 0; i < fields.size(); ++i)
            for (qsizetype j = i + 1; j < fields.size(); ++j)
                if (fields[i].first == fields[j].first)
                    __builtin_trap(); // a key appears once
        const QByteArray wire = UrlRule::encodeFields(fields, cs && !cs->isEmpty());
        UrlRule::joinFields(fields);
        if (!cs || cs->isEmpty()) {
            // Values encoded here hold nothing but unreserved characters, "+", "%" and "&" / "=".
            for (char c : wire)
                if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-._~+%&=", c)))
                    __builtin_trap();
        }
    }
    return 0;
}
