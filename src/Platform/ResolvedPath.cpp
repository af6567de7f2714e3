#include "Platform/ResolvedPath.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <cstdlib>
#include <mutex>

namespace sprylo::ResolvedPath {

namespace {

bool realPath(const QString& path, QString* out)
{
    char buffer[PATH_MAX];
    if (::realpath(QFile::encodeName(path).constData(), buffer) == nullptr)
        return false;
    *out = QFile::decodeName(buffer);
    return true;
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

QString standardized(const QString& path)
{
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

QString resolved(const QString& path)
{
    const QString clean = standardized(path);
    QString out;
    if (realPath(clean, &out))
        return out;
    // Resolve the deepest folder that exists and append what lies below it.
    QStringList missing;
    QString folder = clean;
    while (!folder.isEmpty() && folder != QLatin1String("/")) {
        const int slash = folder.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        missing.prepend(folder.mid(slash + 1));
        folder = slash == 0 ? QStringLiteral("/") : folder.left(slash);
        if (realPath(folder, &out))
            return joined(out, missing.join(QLatin1Char('/')));
    }
    return clean;
}

namespace {

template <typename Resolve> QString withParentResolvedBy(const QString& path, Resolve resolve)
{
    const QString clean = standardized(path);
    const int slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || clean == QLatin1String("/"))
        return clean;
    const QString parent = slash == 0 ? QStringLiteral("/") : clean.left(slash);
    return joined(resolve(parent), clean.mid(slash + 1));
}

} // namespace

QString withResolvedParent(const QString& path)
{
    return withParentResolvedBy(path, [](const QString& parent) { return resolved(parent); });
}

QString FolderTable::resolved(const QString& folder) const
{
    {
        const std::shared_lock lock(m_lock);
        if (const auto it = m_resolved.constFind(folder); it != m_resolved.cend())
            return it.value();
    }
    // Resolved outside the lock, so the other threads' lookups do not wait for
    // the file system; a folder two threads resolve at once keeps the first answer.
    const QString found = ResolvedPath::resolved(folder);
    const std::unique_lock lock(m_lock);
    auto it = m_resolved.constFind(folder);
    if (it == m_resolved.cend())
        it = m_resolved.insert(folder, found);
    return it.value();
}

void FolderTable::clear()
{
    const std::unique_lock lock(m_lock);
    m_resolved.clear();
}

QString FolderTable::withResolvedParent(const QString& path) const
{
    return withParentResolvedBy(path, [this](const QString& parent) { return resolved(parent); });
}

QStringList components(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool startsWith(const QStringList& components, const QStringList& prefix)
{
    if (prefix.size() > components.size())
        return false;
    for (int i = 0; i < prefix.size(); ++i) {
        if (components.at(i) != prefix.at(i))
            return false;
    }
    return true;
}

} // namespace sprylo::ResolvedPath
