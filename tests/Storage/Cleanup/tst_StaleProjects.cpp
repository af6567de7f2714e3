/*
 * Checks how old projects are found and which node_modules folders they give up. Each case writes
 * a small tree below a temporary home, sets its file times, and runs the search with a fixed
 * moment as the present, so the real clock plays no part in the result. The order is strict: write
 * everything, age the project folders to 91 days, then make at most one path newer.
 */
#include "Storage/Cleanup/StaleProjects.h"

#include "FixtureTree.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace sprylo;
using sprylo::test::FixtureTree;

namespace {

// Ages are counted back from this moment, and the search gets the same value, so the two must stay
// together.
const QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// Sets both access and modification time; 91 days means 7,862,400 seconds before `now`. A symbolic
// link is changed itself, not the file it points to.
void setAge(const QString& path, int days)
{
    const timespec when {now.toSecsSinceEpoch() - qint64(days) * 86400, 0};
    const timespec times[2] = {when, when};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Every entry below `folder`, and the folder itself, made `days` old.
void ageTree(const QString& folder, int days)
{
    // Hidden entries must be included, or .git and its files would keep the time at which they
    // were written.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    QStringList all;
    while (it.hasNext())
        all << it.next();
    for (const QString& path : all)
        setAge(path, days);
    // The iterator lists only what lies below the folder, so the folder needs its own call.
    setAge(folder, days);
}

// Cuts off the root and the slash after it. Nothing is sorted, so comparisons also check the order
// of the results.
QStringList relative(const FixtureTree& home, const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths)
        out << p.mid(home.root().size() + 1);
    return out;
}
QStringList relative(const FixtureTree& home, const QList<QByteArray>& paths)
{
    QStringList texts;
    for (const QByteArray& p : paths)
        texts << QFile::decodeName(p);
    return relative(home, texts);
}

} // namespace

class TestStaleProjects : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // src and repos lead to the same folder, which is listed once, as src. Sites is a plain file
    // and is listed all the same: this step does not ask for a folder.
    void rootsExistOnceEach()
    {
        FixtureTree home;
        home.mkdir("Code");
        home.mkdir("src");
        QVERIFY(QFile::link(home.path("src"), home.path("repos")));
        home.write("Sites", "a file, listed as empty later");
        QCOMPARE(relative(home, StaleProjects::existingProjectFolders(home.root())), QStringList({"Code", "src", "Sites"}));
    }

    void oldProjectGivesItsDependencies_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("recent"); // a path made 89 days old, or empty
        QTest::addColumn<QStringList>("expected");
        const QStringList app {"Developer/app/package.json", "Developer/app/index.js", "Developer/app/node_modules/x/index.js"};
        QTest::newRow("old project") << app << QString() << QStringList {"Developer/app/node_modules"};
        // 89 days is recent and 91 is old, so the limit lies between the two. One recent file
        // keeps the whole project.
        QTest::newRow("one recent source file") << app << "Developer/app/index.js" << QStringList {};
        QTest::newRow("recent file inside node_modules is not counted")
            << app << "Developer/app/node_modules/x/index.js" << QStringList {"Developer/app/node_modules"};
        QTest::newRow("no package.json") << QStringList {"Developer/app/index.js", "Developer/app/node_modules/x/index.js"}
                                         << QString() << QStringList {};
        QTest::newRow("nothing but node_modules")
            << QStringList {"Developer/app/node_modules/x/index.js"} << QString() << QStringList {};
        // What lies inside .git does not count, but the time of the .git folder itself does, as
        // the next row shows.
        QTest::newRow("recent file inside .git alone") << (app + QStringList {"Developer/app/.git/HEAD"})
                                                       << "Developer/app/.git/HEAD" << QStringList {"Developer/app/node_modules"};
        QTest::newRow("recent .git folder") << (app + QStringList {"Developer/app/.git/HEAD"}) << "Developer/app/.git"
                                            << QStringList {};
        QTest::newRow("Library directly in a root is not searched")
            << QStringList {"Developer/Library/x/package.json", "Developer/Library/x/node_modules/a"} << QString()
            << QStringList {};
        // Library is passed over only as a direct child of a root; below Developer/a it is
        // searched like any other folder.
        QTest::newRow("Library deeper is") << QStringList {"Developer/a/Library/x/package.json",
                                                           "Developer/a/Library/x/node_modules/a"}
                                           << QString() << QStringList {"Developer/a/Library/x/node_modules"};
        // Once a node_modules folder is found the search does not enter it, so q's own
        // dependencies are not listed a second time inside p's.
        QTest::newRow("nested node_modules are not searched")
            << QStringList {"code/p/package.json", "code/p/node_modules/q/package.json", "code/p/node_modules/q/node_modules/r"}
            << QString() << QStringList {"code/p/node_modules"};
        // Levels are counted below the root and include node_modules: 1, 2, 3, 4, 5 and
        // node_modules make six. A project may thus lie at most five folders below src, and the
        // next row goes one too deep.
        QTest::newRow("six levels down is found") << QStringList {"src/1/2/3/4/5/package.json", "src/1/2/3/4/5/node_modules/a"}
                                                  << QString() << QStringList {"src/1/2/3/4/5/node_modules"};
        QTest::newRow("seven levels down is not")
            << QStringList {"src/1/2/3/4/5/6/package.json", "src/1/2/3/4/5/6/node_modules/a"} << QString() << QStringList {};
        QTest::newRow("hidden folders are not searched")
            << QStringList {"dev/.hidden/package.json", "dev/.hidden/node_modules/a"} << QString() << QStringList {};
    }
    void oldProjectGivesItsDependencies()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, recent);
        QFETCH(QStringList, expected);
        FixtureTree home;
        for (const QString& file : files)
            home.write(file, "x");
        // Ageing waits until all files are written, because creating an entry renews the time of
        // its folder. Roots that the row did not create are skipped.
        for (const QString& root : StaleProjects::projectFolders) {
            if (QFile::exists(home.path(root)))
                ageTree(home.path(root), 91);
        }
        // Only the named path becomes newer; the folders above it stay at 91 days, so the search
        // has to notice that path itself.
        if (!recent.isEmpty())
            setAge(home.path(recent), 89);
        QCOMPARE(relative(home, StaleProjects::nodeModules(home.root(), now)), expected);
    }
};

QTEST_GUILESS_MAIN(TestStaleProjects)
#include "tst_StaleProjects.moc"
