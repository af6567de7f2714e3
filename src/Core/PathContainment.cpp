#include "Core/PathContainment.h"

namespace sprylo::PathContainment {

namespace {

// Drops trailing slashes but keeps the root a root.
QStringView withoutTrailingSlash(QStringView path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

bool isStrictlyInside(QStringView path, QStringView folder)
{
    path = withoutTrailingSlash(path);
    folder = withoutTrailingSlash(folder);
    if (folder.isEmpty() || path.size() <= folder.size() || !path.startsWith(folder))
        return false;
    // Only the root ends in a slash here; below any other folder the next
    // character has to start a new component.
    return folder.endsWith(QLatin1Char('/')) || path.at(folder.size()) == QLatin1Char('/');
}

bool isInsideOrSame(QStringView path, QStringView folder)
{
    const QStringView p = withoutTrailingSlash(path);
    const QStringView f = withoutTrailingSlash(folder);
    return (!f.isEmpty() && p == f) || isStrictlyInside(p, f);
}

QString parentOf(QStringView path)
{
    path = withoutTrailingSlash(path);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return slash == 0 && path.size() > 1 ? QStringLiteral("/") : QString();
    return path.left(slash).toString();
}

} // namespace sprylo::PathContainment
