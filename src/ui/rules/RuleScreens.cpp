/*
 * Binds five route paths to pages of one module, giving each its logic class as a template
 * argument. Nothing is bound at load time, so install() has to run before these paths can be
 * opened.
 */
#include "ui/rules/RuleScreens.h"

#include "router/RouteTable.h"
#include "router/ScreenBindings.h"
#include "ui/rules/RuleEditors.h"
#include "ui/rules/RuleLists.h"

namespace {

constexpr char kModule[] = "Reader/Rules";

} // namespace

namespace RuleScreens {

void install()
{
    ScreenBindings::bind<ReplaceRuleLogic>("/mine/replaceRule", kModule, "ReplaceRulePage");
    ScreenBindings::bindWithRoute<TocRuleLogic>("/mine/txtTocRule", kModule, "TocRulePage");
    ScreenBindings::bind<RssSourceLogic>("/mine/rssSource", kModule, "RssSourcePage");
    ScreenBindings::bindWithRoute<RuleEditLogic>("/mine/ruleEdit", kModule, "RuleEditPage");
    ScreenBindings::bindWithRoute<TocRuleEditLogic>("/mine/txtTocRuleEdit", kModule, "TocRuleEditPage");
}

} // namespace RuleScreens
