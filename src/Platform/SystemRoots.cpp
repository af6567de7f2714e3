#include "Platform/SystemRoots.h"

namespace sprylo {

const SystemRoots& SystemRoots::real()
{
    static const SystemRoots roots;
    return roots;
}

SystemRoots SystemRoots::under(const QString& root)
{
    SystemRoots roots;
    roots.proc = root + QStringLiteral("/proc");
    roots.sys = root + QStringLiteral("/sys");
    roots.dev = root + QStringLiteral("/dev");
    roots.etc = root + QStringLiteral("/etc");
    return roots;
}

} // namespace sprylo
