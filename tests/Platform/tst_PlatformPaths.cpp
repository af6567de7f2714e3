#include "Platform/PlatformPaths.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

using namespace sprylo;

class TestPlatformPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void xdgFolders()
    {
        test::TestHome home;
        QCOMPARE(PlatformPaths::home(), home.path());
        QCOMPARE(PlatformPaths::spryloDataDir(), home.dataHome() + QStringLiteral("/Sprylo"));
        QCOMPARE(PlatformPaths::homeTrash(), home.dataHome() + QStringLiteral("/Trash"));
        qputenv("XDG_CACHE_HOME", "relative/cache"); // relative values are ignored
        QCOMPARE(PlatformPaths::cacheHome(), home.path() + QStringLiteral("/.cache"));
        QCOMPARE(PlatformPaths::abbreviatingHome(home.path() + QStringLiteral("/Documents/a")), QStringLiteral("~/Documents/a"));
        QCOMPARE(PlatformPaths::abbreviatingHome(home.path() + QStringLiteral("2/x")), home.path() + QStringLiteral("2/x"));
    }

    void perUserTempOnlyWhenPrivate()
    {
        test::TestHome home;
        const QByteArray saved = qgetenv("TMPDIR");
        const QString mine = home.path() + QStringLiteral("/tmp-private");
        QDir().mkpath(mine);
        ::chmod(QFile::encodeName(mine).constData(), 0700);
        qputenv("TMPDIR", mine.toUtf8());
        QCOMPARE(PlatformPaths::perUserTempDir(), mine);
        ::chmod(QFile::encodeName(mine).constData(), 0755);
        QCOMPARE(PlatformPaths::perUserTempDir(), QString());
        qputenv("TMPDIR", "/tmp");
        QCOMPARE(PlatformPaths::perUserTempDir(), QString());
        qputenv("TMPDIR", "/");
        QCOMPARE(PlatformPaths::perUserTempDir(), QString());
        qunsetenv("TMPDIR");
        QCOMPARE(PlatformPaths::perUserTempDir(), QString());
        qputenv("TMPDIR", saved);
    }
};

QTEST_GUILESS_MAIN(TestPlatformPaths)
#include "tst_PlatformPaths.moc"
