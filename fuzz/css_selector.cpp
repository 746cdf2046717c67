// Parses arbitrary selectors and runs the ones that parse over a small page.
#include "CssSelector.h"
#include "core/HtmlTree.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Parsed once, on the first call, and shared by every later input.
    static const std::shared_ptr<HtmlTree> page = HtmlTree::parseFragment(QStringLiteral(
        "<div id=main class='a b'><ul><li class=x>1</li><li lang=en-US>2</li><li>3</li></ul>"
        "<p title='t \"q\"'>text<a href='/x?a=1&b=2'>link</a></p><span></span><svg><circle r=1 /></svg></div>"));
    const QString selector = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        // A selector that fails to parse throws CssSelectorError, which is an expected outcome
        // here.
        const QList<HtmlElement> found = CssSelector::querySelectorAll(page->root(), selector);
        // The text is dropped: the call is there so that matched elements get serialised too.
        for (const HtmlElement &e : found)
            (void)e.outerHtml();
    } catch (const CssSelectorError &) {
    }
    return 0;
}
