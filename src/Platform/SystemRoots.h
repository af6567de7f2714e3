#pragma once

#include <QString>

namespace sprylo {

// Where the kernel's pseudo file systems are mounted, and the system's
// configuration folder. Every reader of /proc, /sys, /dev or /etc takes these
// from its caller so tests can hand it a fixture tree.
struct SystemRoots {
    QString proc = QStringLiteral("/proc");
    QString sys = QStringLiteral("/sys");
    QString dev = QStringLiteral("/dev");
    QString etc = QStringLiteral("/etc");

    static const SystemRoots& real();
    // Roots below one fixture folder: <root>/proc, <root>/sys, <root>/dev, <root>/etc.
    static SystemRoots under(const QString& root);
};

} // namespace sprylo
