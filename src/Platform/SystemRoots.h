#pragma once

#include <QString>

namespace sprylo {

// Where the kernel's pseudo file systems are mounted. Every reader of /proc,
// /sys or /dev takes these from its caller so tests can hand it a fixture tree.
struct SystemRoots {
    QString proc = QStringLiteral("/proc");
    QString sys = QStringLiteral("/sys");
    QString dev = QStringLiteral("/dev");

    static const SystemRoots& real();
    // Roots below one fixture folder: <root>/proc, <root>/sys, <root>/dev.
    static SystemRoots under(const QString& root);
};

} // namespace sprylo
