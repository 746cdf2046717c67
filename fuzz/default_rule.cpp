// Runs arbitrary default-mode and CSS-mode rules (steps, index forms, combinators) over a page.
#include "AnalyzeByJSoup.h"
#include "RuleError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A function-local static, so the page is parsed on the first call and each later input costs
    // only its rule.
    static const HtmlElement root = AnalyzeByJSoup::parse(QStringLiteral(
        "<div id=main class='a b'><ul class=list><li class=x>1</li><li>2<b>b</b></li><li>3</li></ul>"
        "<p title=t>text<a href='/x?a=1&b=2'>link</a></p><span></span><div><div><p>deep</p></div></div></div>"));
    const QString rule = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const AnalyzeByJSoup analyzer(root);
    // Each entry point has its own try: a RuleError from getStringList() must not keep the same
    // rule from reaching getElements().
    try {
        (void)analyzer.getStringList(rule);
    } catch (const RuleError &) {
    }
    try {
        (void)analyzer.getElements(root, rule);
    } catch (const RuleError &) {
    }
    return 0;
}
