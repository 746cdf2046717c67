#pragma once

#include "RuleCancelToken.h"

// The cancel handle of a network transfer; records that track a transfer hold one too. The
// rule engine's requests take the same token.
class NMCancelToken : public RuleCancelToken
{
};
