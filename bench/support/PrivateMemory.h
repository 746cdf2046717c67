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

// This process's anonymous memory in bytes: the pages it wrote that no file backs (heaps, thread
// stacks). Unlike the private pages it leaves out mapped files' pages (fonts), which count as
// private only while no other process maps them.
inline double anonymousBytes()
{
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Anonymous:"))
            return line.split(':').value(1).trimmed().split(' ').value(0).toDouble() * 1024;
    return 0;
}

// The process's resident memory now ("VmRSS") or at its highest since the last reset ("VmHWM"),
// in bytes.
inline double residentBytes(const char *field = "VmRSS")
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field) && line.size() > qsizetype(qstrlen(field)) && line.at(qstrlen(field)) == ':')
            return line.split(':').value(1).trimmed().split(' ').value(0).toDouble() * 1024;
    return 0;
}

// Starts the highest resident memory again from the current one; false where the kernel
// does not allow it.
inline bool resetPeakResident()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

} // namespace benchsupport
