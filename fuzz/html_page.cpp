// Parses arbitrary pages into both trees and runs a few rules of each mode over them.
#include "AnalyzeByJSoup.h"
#include "AnalyzeByXPath.h"
#include "RuleError.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const AnalyzeByJSoup soup(AnalyzeByJSoup::parse(html));
    for (const char *rule : { "tag.a@href", "class.x.0@html", "@CSS:div > p@textNodes", "children@all", "text.a@text" })
        (void)soup.getStringList(QString::fromLatin1(rule));
    const AnalyzeByXPath xpath(AnalyzeByXPath::parse(html));
    (void)xpath.getStringList(QStringLiteral("//a/@href||//p"));
    (void)xpath.getString(QStringLiteral("//body"));
    // A few found nodes read back as HTML (all of them would re-parse a deep page once per level).
    if (const auto nodes = xpath.getElements(QStringLiteral("//*[1]"))) {
        for (qsizetype i = 0; i < std::min<qsizetype>(nodes->size(), 8); ++i)
            (void)AnalyzeByJSoup::parse(nodes->at(i)).outerHtml();
    }
    return 0;
}
