/*
 * Gives the fixtures folder named by the compile-time macro READER_FIXTURES_DIR.
 */
#include "tests/support/Fixtures.h"

namespace testsupport {

QString fixturesDir()
{
    return QStringLiteral(READER_FIXTURES_DIR);
}

} // namespace testsupport
