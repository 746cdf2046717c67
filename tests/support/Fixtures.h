#pragma once

#include <QString>

namespace testsupport {

// The folder of the test fixtures, tests/fixtures in the checkout.
QString fixturesDir();

} // namespace testsupport
