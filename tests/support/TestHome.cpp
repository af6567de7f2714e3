#include "TestHome.h"

#include "FixtureTree.h"
#include "RemoveTree.h"

#include "Platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace sprylo::test {

namespace {
const QByteArray unsetMarker("\0", 1);
} // namespace

TestHome::TestHome()
    : m_home(QDir(m_dir.path()).canonicalPath())
{
    setEnv("HOME", m_home);
    setEnv("XDG_DATA_HOME", dataHome());
    setEnv("XDG_CONFIG_HOME", configHome());
    setEnv("XDG_CACHE_HOME", cacheHome());
    setEnv("XDG_STATE_HOME", stateHome());
    setEnv("XDG_RUNTIME_DIR", m_home + QStringLiteral("/.runtime"));
    QDir().mkpath(dataHome());
    QDir().mkpath(configHome());
    QDir().mkpath(cacheHome());
    QDir().mkpath(stateHome());
    QDir().mkpath(m_home + QStringLiteral("/.runtime"));
    QFile::setPermissions(m_home + QStringLiteral("/.runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QSettings caches paths; point its user scope into the temporary home.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome());
}

QStringList TestHome::ownOtherTrashes()
{
    const QString temporary = QDir::tempPath() + QLatin1Char('/');
    QStringList own;
    for (const QString& trash : Trash::otherTrashes()) {
        const QString below = trash.startsWith(temporary) ? trash.mid(temporary.size()) : QString();
        if (!below.isEmpty() && !below.startsWith(QLatin1String(".Trash")))
            own << trash;
    }
    return own;
}

QList<Trash::Place> TestHome::ownOtherTrashPlaces()
{
    const QByteArray temporary = QFile::encodeName(QDir::tempPath()) + '/';
    QList<Trash::Place> own;
    for (const Trash::Place& place : Trash::otherTrashPlaces()) {
        const QByteArray below = place.folder.startsWith(temporary) ? place.folder.mid(temporary.size()) : QByteArray();
        if (!below.isEmpty() && !below.startsWith(".Trash"))
            own << place;
    }
    return own;
}

TestHome::~TestHome()
{
    // By the names' bytes: a name that is not UTF-8 (which a test may
    // write) stays behind a removal by QDir, and its folder with it.
    removeTree(QFile::encodeName(m_dir.path()));
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        if (it.value() == unsetMarker)
            qunsetenv(it.key().constData());
        else
            qputenv(it.key().constData(), it.value());
    }
}

void TestHome::setEnv(const char* name, const QString& value)
{
    if (!m_saved.contains(name))
        m_saved.insert(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : unsetMarker);
    qputenv(name, value.toUtf8());
}

QString TestHome::write(const QString& relativePath, const QByteArray& contents) const
{
    return FixtureTree::writeFile(m_home + QLatin1Char('/') + relativePath, contents);
}

} // namespace sprylo::test
