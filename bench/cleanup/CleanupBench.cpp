// The clean-up of one 14,000-character chapter (simplified-to-traditional conversion, 20 replace
// rules, line breaks, with the yields between steps) next to the same 20 regular expressions
// applied bare in one loop; and the plain-text clean-up of a chapter body next to a bare
// split/trim/join of the same text. Prints each ratio.
#include "RegExp.h"
#include "bench/support/BenchMain.h"
#include "bench/support/WallTime.h"
#include "business/cleanup/ReplaceRuleOnRead.h"
#include "business/opencc/SimpleOpenCC.h"
#include "business/prefs/PrefsRead.h"
#include "context/AppContext.h"
#include "core/StringExt.h"
#include "fs/FsEntities.h"
#include "tests/support/TestUtil.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

namespace {

using testsupport::await;

// Keyed by the short name given to timed. A benchmark filtered out of the run leaves no entry,
// which is why main asks count before it reads a value.
std::map<std::string, double> g_ns; // mean wall time per iteration

// The library may call a benchmark function several times while it looks for an iteration count.
// Each call overwrites the entry, so the mean of the last run is what main prints.
template <typename F> void timed(benchmark::State &state, const char *name, F &&body)
{
    g_ns[name] = benchsupport::meanWallNs(state, std::forward<F>(body));
}

// A web-novel chapter of 14,000 characters: paragraphs with the usual site noise mixed in.
const QString &chapter()
{
    static const QString text = [] {
        const QStringList noise { QStringLiteral("请记住本站域名 www.biquge.com 最快更新"),
            QStringLiteral("手机用户请浏览 m.xbiquge.net 阅读，更优质的阅读体验。"), QStringLiteral("(本章完)"),
            QStringLiteral("求月票！求推荐票！"), QStringLiteral("PS：今天还有一更。"),
            QStringLiteral("<br/><p>&nbsp;&nbsp;</p>"), QStringLiteral("***"),
            QStringLiteral("百度搜索 笔趣阁 看最新章节") };
        QString out;
        int i = 0;
        // The loop runs past 14,000 and the cut below makes the length exact, so the last
        // paragraph may end in the middle.
        while (out.size() < 14000) {
            out += QStringLiteral("　　第%1段，少年挑着担子走过泥瓶巷，暮色里的小镇安静极了。他说：“这是真的吗？？”"
                                  "远处传来钟声……… 汉字 发展 国家 银行。  \r\n")
                       .arg(i);
            // A noise line follows every fifth paragraph and the eight lines take turns: i = 4
            // gives noise[0], i = 9 gives noise[1], and i = 44 gives 8 % 8 = 0, the first again.
            if (i % 5 == 4)
                out += noise[(i / 5) % noise.size()] + QStringLiteral("\r\n\r\n");
            ++i;
        }
        return out.left(14000);
    }();
    return text;
}

// With isRegex false the pattern is plain text and is matched character by character.
ReplaceRule rule(const char *pattern, const char *replacement, bool isRegex = true)
{
    ReplaceRule r;
    r.pattern = QString::fromUtf8(pattern);
    r.replacement = QString::fromUtf8(replacement);
    r.isRegex = isRegex;
    return r;
}

const std::vector<ReplaceRule> &rules()
{
    // Order counts, since each rule works on what the rules before it left. The first one removes
    // the rest of a line from "本站" on, so the address in that noise line is gone before the second
    // rule looks for it. The rule that joins Chinese characters turns "汉字 发展 国家" into "汉字发展国家" in
    // one pass, because its matches "字 发" and "展 国" do not overlap.
    static const std::vector<ReplaceRule> list {
        rule("(?:请记住|记住)?本站[^\\n]*", ""),
        rule("[Ww]{3}\\.[A-Za-z0-9-]+\\.(?:com|net|org|cc)", ""),
        rule("笔趣阁|顶点小说|天才一秒记住", ""),
        rule("&nbsp;", "", false),
        rule("\\(本章完\\)", ""),
        rule("手机用户请浏览[^\\n]*", ""),
        rule("最新章节[^\\n]*", ""),
        rule("[ \\t　]+$", ""),
        rule("^[ \\t]+", ""),
        rule("第(\\d+)段", "第$1段 "),
        rule("…{3,}", "……"),
        rule("([。！？])\\1+", "$1"),
        rule("<[^>]+>", ""),
        rule("\\*{3,}", ""),
        rule("求(?:月票|推荐票|收藏)[^\\n]*", ""),
        rule("ｗｗｗ", "", false),
        rule("([\\u4e00-\\u9fa5])[ ]+([\\u4e00-\\u9fa5])", "$1$2"),
        rule("[\\u0000-\\u0008]", ""),
        rule("百度搜索[^\\n]*", ""),
        rule("(?:PS|ps)[:：][^\\n]*", ""),
    };
    return list;
}

void BM_DealText(benchmark::State &state)
{
    // sameResult leaves the conversion at "none", so it has to be switched on here. The converter
    // is initialised before the loop and stays out of the measured time.
    PrefsReadControl::openCC(QStringLiteral("s2t"));
    await(SimpleOpenCC::init());
    timed(state, "deal", [] { benchmark::DoNotOptimize(await(_dealText(rules(), chapter()))); });
}

// The same patterns compiled once and applied in one loop: no time limits, conversion or yields.
struct Bare {
    // Patterns and replacements of the regex rules, in the order of rules(). The literal rules
    // have their own list, and run depends on both keeping that order.
    std::vector<std::pair<RegExp, QString>> compiled;
    std::vector<std::pair<QString, QString>> literal;
    Bare()
    {
        for (const ReplaceRule &r : rules()) {
            if (!r.isRegex) {
                literal.emplace_back(r.pattern, r.replacement);
                continue;
            }
            RegExp::Options o;
            // Only a pattern that ends in "$" gets multi-line matching, so trailing blanks go from
            // every line. "^[ \t]+" is compiled without it and matches at the start of the whole
            // text alone.
            o.multiLine = r.pattern.endsWith(QLatin1Char('$'));
            // The result of create is dereferenced at once, so every regex in rules() has to
            // compile.
            compiled.emplace_back(*RegExp::create(r.pattern, o), r.replacement);
        }
    }
    // The rules in list order, as the clean-up applies them.
    QString run(QString text) const
    {
        // One position for each list; a rule advances only the one of its own kind. Rules 0 to 2
        // take compiled[0] to compiled[2], rule 3 ("&nbsp;") takes literal[0], and rule 4 goes on
        // with compiled[3].
        size_t regexAt = 0, literalAt = 0;
        for (const ReplaceRule &r : rules()) {
            if (!r.isRegex) {
                const auto &[from, to] = literal[literalAt++];
                text.replace(from, to);
                continue;
            }
            const auto &[re, replacement] = compiled[regexAt++];
            QString out;
            qsizetype copied = 0;
            for (const RegExp::Match &m : re.allMatches(text)) {
                // An empty match is passed over without moving copied, so the text around it is
                // still taken over by the next piece or the tail.
                if (m.end() == m.start())
                    continue;
                QString piece = replacement;
                // Group numbers are filled in from the highest down, so that "$1" is not replaced
                // inside "$12". For "第7段" the replacement "第$1段 " becomes "第7段 ".
                if (piece.contains(QLatin1Char('$')))
                    for (int n = m.groupCount(); n >= 0; --n)
                        piece.replace(QLatin1Char('$') + QString::number(n), m.captured(n));
                // Takes over the untouched text between the previous match and this one. In "a？？b"
                // the match spans 1 to 3: "a" is copied, "？" is added, copied becomes 3, and the
                // tail adds "b".
                out += QStringView(text).mid(copied, m.start() - copied);
                out += piece;
                copied = m.end();
            }
            out += QStringView(text).mid(copied);
            text = std::move(out);
        }
        return text;
    }
};

void BM_BareRegex(benchmark::State &state)
{
    // Compiled before the timed loop, so only the matching and replacing are measured.
    const Bare bare;
    timed(state, "bare", [&] { benchmark::DoNotOptimize(bare.run(chapter())); });
}

// Both ways give the same text (before conversion and line-break folding).
bool sameResult()
{
    // Without conversion applyRules can be compared with the bare loop, which does not convert
    // either.
    PrefsReadControl::openCC(QStringLiteral("none"));
    const QString cleaned = await(ReplaceRuleOnRead::applyRules(rules(), chapter()));
    // The second condition keeps the check from passing when both ways leave the chapter as it
    // was.
    return cleaned == Bare().run(chapter()) && cleaned != chapter();
}

// Wall time also steers the iteration count, in line with the wall means kept in g_ns.
BENCHMARK(BM_DealText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareRegex)->Unit(benchmark::kMillisecond)->UseRealTime();

// A chapter body of about 14,000 characters: indented paragraphs of 100 to 500 characters (so
// neither side cuts long ones or joins short ones), blank lines between some of them.
const QString &body()
{
    static const QString text = [] {
        const QString para
            = QStringLiteral("　　他抬起头，看着远处的山峦，心中涌起一阵说不出的感慨。“这条路，终究还是要自己走完。”")
                  .repeated(3);
        QString out;
        // One paragraph is 44 characters three times, 132 in all. Paragraphs 0, 7, 14 and so on
        // end in two blanks, a CRLF and an empty line, which gives both sides something to trim
        // and drop. The body is not cut, so it ends after a whole paragraph.
        for (int i = 0; out.size() < 14000; ++i)
            out += para + (i % 7 == 0 ? QStringLiteral("  \r\n\r\n") : QStringLiteral("\n"));
        return out;
    }();
    return text;
}

QString bareSplitTrimJoin(const QString &text)
{
    QStringList lines;
    for (const QString &l : text.split(QLatin1Char('\n'))) {
        const QString t = l.trimmed();
        if (!t.isEmpty())
            lines.append(t);
    }
    return lines.join(QLatin1Char('\n'));
}

void BM_PureText(benchmark::State &state)
{
    timed(state, "pure", [] { benchmark::DoNotOptimize(StringExt::pureText(body())); });
}

void BM_BareSplitTrimJoin(benchmark::State &state)
{
    timed(state, "split", [] { benchmark::DoNotOptimize(bareSplitTrimJoin(body())); });
}

BENCHMARK(BM_PureText)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareSplitTrimJoin)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The home and XDG folders are moved into a temporary directory, deleted when main ends. This
    // has to come before AppContext and initDirsSync, so that paths they derive from these
    // variables lie inside it.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    AppContext context;
    FsEntities::initDirsSync();
    // Runs ahead of the benchmarks, which also builds the chapter text outside any timing.
    const bool same = sameResult();
    benchsupport::TimesReporter reporter;
    const int status = benchsupport::runAll(argc, argv, reporter);
    if (g_ns.count("deal") && g_ns.count("bare"))
        std::printf("chapter of %lld characters, %zu rules: clean-up %.3f ms, bare regexes %.3f ms\n",
            static_cast<long long>(chapter().size()), rules().size(), g_ns["deal"] / 1e6, g_ns["bare"] / 1e6);
    // A side that did not run is passed as 0.
    benchsupport::printRatio("replace rules / bare regexes", g_ns.count("deal") ? g_ns["deal"] : 0,
        g_ns.count("bare") ? g_ns["bare"] : 0, 1.3);
    std::printf("the rules change the chapter and both ways agree: %s\n", same ? "yes" : "NO");
    if (g_ns.count("pure") && g_ns.count("split"))
        std::printf("plain clean-up of %lld characters %.1f us, bare split/trim/join %.1f us\n",
            static_cast<long long>(body().size()), g_ns["pure"] / 1e3, g_ns["split"] / 1e3);
    benchsupport::printRatio("plain clean-up / bare split, trim, join", g_ns.count("pure") ? g_ns["pure"] : 0,
        g_ns.count("split") ? g_ns["split"] : 0, 1.3);
    const bool samePlain = StringExt::pureText(body()) == bareSplitTrimJoin(body());
    std::printf("the plain clean-up and the bare split/trim/join agree: %s\n", samePlain ? "yes" : "NO");
    // A difference between the two ways fails the run even when the benchmarks themselves went
    // well.
    return same && samePlain ? status : 1;
}
