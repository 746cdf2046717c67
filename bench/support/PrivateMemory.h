#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace benchsupport {

// This process's private memory in bytes: its private clean and dirty pages.
inline double privateBytes()
{
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    double kb = 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            kb += line.split(':').value(1).trimmed().split(' ').value(0).toDouble();
    return kb * 1024;
}

} // namespace benchsupport
