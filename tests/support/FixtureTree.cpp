#include "FixtureTree.h"

#include "RemoveTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace sprylo::test {

FixtureTree::FixtureTree()
    : m_root(QDir(m_dir.path()).canonicalPath())
{
}

FixtureTree::~FixtureTree()
{
    // By the names' bytes, as QDir cannot remove a name that is not UTF-8.
    removeTree(QFile::encodeName(m_dir.path()));
}

QString FixtureTree::writeFile(const QString& absolutePath, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(absolutePath).absolutePath());
    QFile file(absolutePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(contents);
    return absolutePath;
}

QString FixtureTree::write(const QString& relativePath, const QByteArray& contents) const
{
    return writeFile(path(relativePath), contents);
}

QString FixtureTree::mkdir(const QString& relativePath) const
{
    QDir().mkpath(path(relativePath));
    return path(relativePath);
}

bool FixtureTree::remove(const QString& relativePath) const
{
    QFileInfo info(path(relativePath));
    if (info.isDir() && !info.isSymLink())
        return QDir(info.absoluteFilePath()).removeRecursively();
    return QFile::remove(info.absoluteFilePath());
}

QString FixtureTree::fixture(const QString& name)
{
    return QStringLiteral(SPRYLO_FIXTURES) + QLatin1Char('/') + name;
}

bool FixtureTree::copyFixture(const QString& fixtureName, const QString& relativeTarget) const
{
    return copyFixtureTo(fixtureName, relativeTarget.isEmpty() ? m_root : path(relativeTarget));
}

bool FixtureTree::copyFixtureTo(const QString& fixtureName, const QString& target)
{
    const QString source = fixture(fixtureName);
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    bool any = false;
    while (it.hasNext()) {
        const QString file = it.next();
        const QString dest = target + file.mid(source.size());
        QDir().mkpath(QFileInfo(dest).absolutePath());
        QFile::remove(dest);
        if (!QFile::copy(file, dest))
            return false;
        QFile::setPermissions(dest, QFile::permissions(dest) | QFileDevice::WriteOwner);
        any = true;
    }
    return any;
}

} // namespace sprylo::test
