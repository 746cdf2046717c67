#pragma once

// Routes the rule lists and their editors to their pages.
namespace RuleScreens {
void install();
}
