#pragma once

#include "tests/support/TestUtil.h"

// The shared await of the test support returns for tasks that finish at once and rethrows
// their errors; older tests name it through this alias.
namespace catching {
using testsupport::await;
} // namespace catching
