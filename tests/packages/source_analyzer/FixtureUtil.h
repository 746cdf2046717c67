#pragma once

#include <QFile>
#include <QString>

inline QByteArray readFixture(const QString &name)
{
    QFile f(QStringLiteral(READER_FIXTURES_DIR "/source_analyzer/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
