// Splits arbitrary rule texts in every way the rule modes do and expands inline parts.
#include "RuleAnalyzer.h"
#include "RuleError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString rule = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList combinators { QStringLiteral("&&"), QStringLiteral("||"), QStringLiteral("%%") };
    for (bool code : { false, true }) {
        try {
            RuleAnalyzer analyzer(rule, code);
            const QStringList pieces = analyzer.splitRule(combinators);
            // Even an empty rule has to split into at least one piece.
            if (pieces.isEmpty())
                __builtin_trap();
            // The split has used this analyzer already, so its position is reset before the same
            // text is expanded.
            analyzer.reSetPos();
            // Cuts an inner part to three characters, "abcdef" to "abc", so the expansion differs
            // in length from its source.
            analyzer.innerRule([](const QString &inner) { return inner.left(3); });
        } catch (const RuleError &) {
        }
    }
    try {
        RuleAnalyzer steps(rule);
        steps.trim();
        steps.splitRule({ QStringLiteral("@") });
    } catch (const RuleError &) {
    }
    RuleAnalyzer url(rule);
    // Stands outside any try, so an exception thrown here ends the run.
    url.innerRuleWithEnd([](const QString &inner) { return QString(inner); });
    return 0;
}
