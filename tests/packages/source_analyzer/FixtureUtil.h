/*
 * Loads test fixtures by name as raw, undecoded bytes.
 */
#pragma once

#include "tests/support/Fixtures.h"
#include <QFile>
#include <QString>

inline QByteArray readFixture(const QString &name)
{
    QFile f(testsupport::fixturesDir() + QStringLiteral("/source_analyzer/") + name);
    /* A file that won't open reads as empty. */
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
