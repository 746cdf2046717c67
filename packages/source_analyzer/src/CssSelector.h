#pragma once

#include "core/HtmlTree.h"

#include <QList>
#include <QString>
#include <memory>
#include <stdexcept>

// A selector the engine cannot use. unsupportedPseudo tells a functional pseudo-class the engine
// does not implement from a selector that does not parse.
class CssSelectorError : public std::runtime_error
{
public:
    CssSelectorError(const QString &message, bool unsupportedPseudo)
        : std::runtime_error(message.toStdString())
        , m_unsupportedPseudo(unsupportedPseudo)
    {
    }
    bool unsupportedPseudo() const { return m_unsupportedPseudo; }

private:
    bool m_unsupportedPseudo;
};

struct CssComplexSelector;
struct CssListIndex;

// A parsed selector list (the comma-separated form).
class CssSelector
{
public:
    // Throws CssSelectorError.
    static CssSelector parse(const QString &text);
    bool matches(const HtmlNode *element) const;

    // Every descendant of the element (not the element itself) that matches, in document order;
    // the first `limit` of them when it is not negative.
    // Throws CssSelectorError for a selector that does not parse.
    static QList<HtmlElement> querySelectorAll(
        const HtmlElement &element, const QString &selector, qsizetype limit = -1);

    CssSelector();
    ~CssSelector();
    CssSelector(CssSelector &&) noexcept;
    CssSelector &operator=(CssSelector &&) noexcept;

private:
    std::vector<std::unique_ptr<CssComplexSelector>> m_list;
    std::unique_ptr<CssListIndex> m_index; // of a long list: its selectors by the key of their last compound
    friend class CssParser;
    friend struct CssMatcher;
};
