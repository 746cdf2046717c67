#include "ui/rules/RuleScreens.h"

#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "ui/rules/RuleEditors.h"
#include "ui/rules/RuleLists.h"

namespace {

QString page(const char *name)
{
    return QStringLiteral("qrc:/qt/qml/Reader/Rules/") + QString::fromLatin1(name) + QStringLiteral(".qml");
}

// A binding that hands the controller its route (for the route's argument and result).
template <typename C> void bindWithRoute(const char *route, const char *pageName)
{
    R::setPage<C>(QString::fromLatin1(route), page(pageName), [] {
        ControllerRegistry &registry = ControllerRegistry::instance();
        const int id = registry.currentOwner;
        registry.lazyPut<C>([id] { return new C(id); });
    });
}

template <typename C> void bind(const char *route, const char *pageName)
{
    R::setPage<C>(QString::fromLatin1(route), page(pageName),
        [] { ControllerRegistry::instance().lazyPut<C>([] { return new C(); }); });
}

} // namespace

namespace RuleScreens {

void install()
{
    bind<ReplaceRuleLogic>("/mine/replaceRule", "ReplaceRulePage");
    bindWithRoute<TocRuleLogic>("/mine/txtTocRule", "TocRulePage");
    bind<RssSourceLogic>("/mine/rssSource", "RssSourcePage");
    bindWithRoute<RuleEditLogic>("/mine/ruleEdit", "RuleEditPage");
    bindWithRoute<TocRuleEditLogic>("/mine/txtTocRuleEdit", "TocRuleEditPage");
}

} // namespace RuleScreens
