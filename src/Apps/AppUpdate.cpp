#include "Apps/AppUpdate.h"

namespace sprylo {

QString AppUpdate::Source::text() const
{
    switch (kind) {
    case Kind::flatpak: return origin.isEmpty() ? QStringLiteral("flatpak") : QStringLiteral("flatpak(remote: %1)").arg(origin);
    case Kind::debianArchive: return QStringLiteral("apt");
    case Kind::snap: return QStringLiteral("snap");
    case Kind::feed: return QStringLiteral("feed");
    }
    return {};
}

QString AppUpdate::waitText() const
{
    switch (wait) {
    case Wait::none: return {};
    case Wait::held: return QStringLiteral("Held");
    case Wait::deferred: return QStringLiteral("Postponed");
    }
    return {};
}

} // namespace sprylo
