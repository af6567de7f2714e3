#include "Apps/AppUpdate.h"

namespace sprylo {

QString AppUpdate::Source::text() const
{
    switch (kind) {
    case Kind::flatpak:
        return origin.isEmpty() ? QStringLiteral("flatpak") : QStringLiteral("flatpak(remote: %1)").arg(origin);
    case Kind::debianArchive:
        return QStringLiteral("apt");
    case Kind::feed:
        return QStringLiteral("feed");
    }
    return {};
}

} // namespace sprylo
