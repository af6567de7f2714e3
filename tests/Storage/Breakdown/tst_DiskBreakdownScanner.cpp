#include "Platform/FileNames.h"
#include "Platform/PackageSizes.h"
#include "Storage/Breakdown/DiskBreakdownScanner.h"
#include "Storage/Walk/FileTreeWalker.h"

#include "FixtureTree.h"
#include "PrivateTemp.h"
#include "SizedFiles.h"
#include "StorageTestEngine.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTest>

#include <cerrno>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;
using Kind = DiskBreakdown::Kind;

namespace {

uint64_t sizeOf(const QString& path, const QStringList& without = {})
{
    QSet<QString> skipping;
    for (const QString& name : without)
        skipping << path + "/" + name;
    return FileTreeWalker::allocatedSize(path, skipping);
}

uint64_t blocksOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return uint64_t(st.st_blocks) * 512;
}

// A Linux home with something in every place the breakdown looks, and the
// places it must not count.
void layOut(const test::TestHome& home)
{
    home.write(".config/Code/state.db", QByteArray(300'000, 'c'));
    home.write(".config/google-chrome/Default/History", QByteArray(200'000, 'g'));
    home.write(".local/share/app-data/db", QByteArray(100'000, 'a'));
    home.write(".local/share/Trash/files/old.iso", QByteArray(900'000, 't')); // the Trash: no kind
    home.write(".local/share/Trash/info/old.iso.trashinfo", "[Trash Info]\n");
    // Flatpak's deployed app is a hard link into its own store, as Flatpak makes it.
    home.write(".local/share/flatpak/app/org.example.App/files/bin", QByteArray(400'000, 'f'));
    QDir().mkpath(home.path() + "/.local/share/flatpak/repo/objects/ab");
    ::link(QFile::encodeName(home.path() + "/.local/share/flatpak/app/org.example.App/files/bin").constData(),
           QFile::encodeName(home.path() + "/.local/share/flatpak/repo/objects/ab/cd.file").constData());
    home.write(".local/bin/tool", QByteArray(50'000, 'b'));
    home.write(".npm/_cacache/index", QByteArray(120'000, 'n'));
    // Developer tools, some inside folders other kinds measure.
    home.write(".rustup/toolchains/stable/lib/librustc.so", QByteArray(210'000, 'r'));
    home.write(".cargo/registry/cache/index.crates.io/serde.crate", QByteArray(30'000, 'c'));
    home.write(".local/share/JetBrains/IdeaIC2024.1/index", QByteArray(90'000, 'j'));
    home.write(".local/opt/zig/zig", QByteArray(70'000, 'z'));
    home.write("Android/Sdk/platforms/android-34/android.jar", QByteArray(110'000, 'a'));
    home.write(".var/app/org.example.Other/data/big", QByteArray(500'000, 'v'));
    home.write("Applications/Editor.AppImage", QByteArray(700'000, 'e'));
    home.write("Projects/site/index.html", QByteArray(60'000, 'p'));
    home.write("Documents/letter.odt", QByteArray(80'000, 'd'));
    home.write("loose.txt", QByteArray(10'000, 'l'));
    for (int i = 0; i < 8; ++i)
        home.write(QStringLiteral(".cache/app%1/blob").arg(i), QByteArray(10'000 * (i + 1), 'x'));
}

QMap<Kind, uint64_t> byKind(const DiskBreakdown& breakdown)
{
    QMap<Kind, uint64_t> out;
    for (const auto& c : breakdown.categories)
        out.insert(c.kind, c.bytes);
    return out;
}

// The breakdown of the home's kinds alone: no system share, no swap, and a
// volume that leaves nothing to "other".
DiskBreakdown scanHome(const QString& home)
{
    DiskBreakdownScanner::Sources sources;
    sources.systemRoot = home + "/no-system";
    sources.installedBytes = [] { return std::nullopt; };
    sources.swapFiles = [] { return QList<SwapFiles::SwapFile> {}; };
    return DiskBreakdownScanner::scan(home, {1'000'000, 1'000'000}, true, QDateTime::currentDateTimeUtc(), {}, sources);
}

// TMPDIR set to `value` while the object lives.
class TemporaryFolderSetTo {
public:
    explicit TemporaryFolderSetTo(const QString& value)
        : m_saved(qgetenv("TMPDIR"))
        , m_wasSet(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(value));
    }
    ~TemporaryFolderSetTo()
    {
        if (m_wasSet)
            qputenv("TMPDIR", m_saved);
        else
            qunsetenv("TMPDIR");
    }

private:
    QByteArray m_saved;
    bool m_wasSet;
};

} // namespace

class TestDiskBreakdownScanner : public QObject {
    Q_OBJECT
    // A TMPDIR of the test's own that holds its homes, as libpam-tmpdir's
    // would: the breakdown counts it under caches, and it holds none of the
    // machine's other temporary files.
    test::PrivateTemp m_temporary;

private Q_SLOTS:
    void plans()
    {
        test::TestHome home;
        layOut(home);
        const auto without = DiskBreakdownScanner::plan(home.path(), false, "/nowhere");
        QList<Kind> kinds;
        for (const auto& e : without)
            kinds << e.kind;
        QCOMPARE(kinds, (QList<Kind> {Kind::apps, Kind::appData, Kind::developer, Kind::projects, Kind::toolData, Kind::caches}));
        QCOMPARE(without.at(1).roots.size(), 2);
        const auto with = DiskBreakdownScanner::plan(home.path(), true, "/nowhere");
        QCOMPARE(with.size(), 7);
        QCOMPARE(with.last().kind, Kind::yourFiles);
        QCOMPARE(with.at(1).roots.last(), home.path() + "/.var/app");
        // Hidden folders that are roots of other kinds are not tool data; the Trash never is.
        const QStringList hidden = DiskBreakdownScanner::hiddenFolders(home.path());
        QVERIFY(hidden.contains(home.path() + "/.npm"));
        QVERIFY(hidden.contains(home.path() + "/.local"));
        QVERIFY(!hidden.contains(home.path() + "/.config"));
        QVERIFY(!hidden.contains(home.path() + "/.cache"));
    }

    // Every kind is what its folders hold, each byte counted once, and the
    // system's share is what dpkg records for the fixture database.
    void measuresEveryKindOnce()
    {
        test::TestHome home;
        layOut(home);
        const QString h = home.path();
        test::FixtureTree system;
        system.write("usr/local/bin/handmade", QByteArray(40'000, 'u'));
        home.write("swapfile", QByteArray(1'048'576, 's'));

        DiskBreakdownScanner::Sources sources;
        sources.systemRoot = system.root();
        sources.systemFolder = h; // the fixture database stands for this volume's packages
        sources.installedBytes = [] {
            return PackageSizes::installedBytes(ToolRunner::system(), test::FixtureTree::fixture("dpkg"));
        };
        sources.swapFiles = [h] { return QList<SwapFiles::SwapFile> {{h + "/swapfile", 1}, {"/elsewhere/swap", 5}}; };
        const auto dpkg = PackageSizes::installedBytes(ToolRunner::system(), test::FixtureTree::fixture("dpkg"));
        if (!dpkg)
            QSKIP("dpkg-query is not available");

        QMutex lock;
        QList<Kind> reported;
        const VolumeCapacity volume {100'000'000'000, 60'000'000'000};
        const QDateTime now(QDate(2026, 4, 1), QTime(8, 0), Qt::UTC);
        const DiskBreakdown b = DiskBreakdownScanner::scan(
            h, volume, true, now,
            [&](const DiskBreakdown::Category& c) {
                QMutexLocker locker(&lock);
                reported << c.kind;
            },
            sources);

        const QMap<Kind, uint64_t> kinds = byKind(b);
        // Every kind is what du finds in its folders, each of their files once
        // (the Flatpak app and its store's name of it: once), less the other
        // kinds' folders inside them.
        QCOMPARE(kinds.value(Kind::apps), test::du({h + "/.local/share/flatpak", h + "/Applications"}));
        QCOMPARE(kinds.value(Kind::appData),
                 sizeOf(h + "/.config") + sizeOf(h + "/.local/share", {"Trash", "flatpak", "JetBrains"}) + sizeOf(h + "/.var/app"));
        // The developer folders are counted once, as developer data: not as
        // tool data or app data around them.
        QCOMPARE(kinds.value(Kind::developer),
                 sizeOf(h + "/.rustup") + sizeOf(h + "/.cargo") + sizeOf(h + "/.local/share/JetBrains")
                     + sizeOf(h + "/.local/opt") + sizeOf(h + "/Android/Sdk"));
        // Tool data: each hidden folder that is no other kind's root, less
        // the roots inside it, and what was installed by hand.
        QStringList roots;
        QStringList toolRoots;
        for (const DiskBreakdownScanner::PlanEntry& entry : DiskBreakdownScanner::plan(h, true, system.root())) {
            roots << entry.roots;
            if (entry.kind == Kind::toolData)
                toolRoots = entry.roots;
        }
        uint64_t toolBytes = sizeOf(system.path("usr/local"));
        for (const QString& hidden : DiskBreakdownScanner::hiddenFolders(h)) {
            if (!toolRoots.contains(hidden))
                continue; // a developer folder
            QStringList inside;
            for (const QString& root : roots)
                if (root.startsWith(hidden + "/"))
                    inside << root.mid(hidden.size() + 1);
            toolBytes += sizeOf(hidden, inside);
        }
        QCOMPARE(kinds.value(Kind::toolData), toolBytes);
        // The test's own temporary folder holds the homes: only its folders' own blocks count.
        QCOMPARE(kinds.value(Kind::caches), sizeOf(h + "/.cache") + b.temporaryBytes());
        QVERIFY(b.temporaryBytes() < 100'000);
        QCOMPARE(kinds.value(Kind::projects), sizeOf(h + "/Projects"));
        QCOMPARE(kinds.value(Kind::yourFiles), sizeOf(h + "/Documents"));
        QCOMPARE(kinds.value(Kind::system), *dpkg);
        QCOMPARE(kinds.value(Kind::swap), sizeOf(h + "/swapfile")); // only the swap file on this volume
        uint64_t explained = 0;
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
            if (it.key() != Kind::other)
                explained += it.value();
        QCOMPARE(kinds.value(Kind::other), 40'000'000'000 - explained);
        QVERIFY(b.includesProtectedFolders);
        QCOMPARE(b.measuredAt, now);
        QCOMPARE(b.swapFileBytes, kinds.value(Kind::swap));

        std::sort(reported.begin(), reported.end());
        QCOMPARE(reported,
                 (QList<Kind> {Kind::apps, Kind::appData, Kind::yourFiles, Kind::developer, Kind::projects, Kind::toolData,
                               Kind::caches}));

        const auto caches = b.category(Kind::caches);
        QCOMPARE(caches->biggest.size(), 6);
        QCOMPARE(caches->biggest.first().url, QUrl::fromLocalFile(h + "/.cache/app7"));
        QCOMPARE(caches->rootTotals.value(h + "/.cache"), caches->bytes - b.temporaryBytes());
        const auto tools = b.category(Kind::toolData);
        QVERIFY(tools->rootTotals.contains(system.path("home/linuxbrew/.linuxbrew")));
        QCOMPARE(tools->rootTotals.value(system.path("home/linuxbrew/.linuxbrew")), uint64_t(0));
        // A hidden folder is one item, never split.
        bool npmWhole = false;
        for (const auto& item : tools->biggest)
            npmWhole = npmWhole || item.url == QUrl::fromLocalFile(h + "/.npm");
        QVERIFY(npmWhole);
    }

    void withoutAccessToTheWholeHome()
    {
        test::TestHome home;
        layOut(home);
        DiskBreakdownScanner::Sources sources;
        sources.systemRoot = home.path() + "/no-system";
        sources.installedBytes = [] { return std::nullopt; };
        sources.swapFiles = [] { return QList<SwapFiles::SwapFile> {}; };
        const DiskBreakdown b = DiskBreakdownScanner::scan(home.path(), {10'000'000, 9'000'000}, false,
                                                           QDateTime::currentDateTimeUtc(), {}, sources);
        const QMap<Kind, uint64_t> kinds = byKind(b);
        QVERIFY(!kinds.contains(Kind::yourFiles));
        QVERIFY(!kinds.contains(Kind::system));
        // Flatpak apps' own data is withheld: in no kind, not even inside ".var".
        QCOMPARE(kinds.value(Kind::appData),
                 sizeOf(home.path() + "/.config") + sizeOf(home.path() + "/.local/share", {"Trash", "flatpak", "JetBrains"}));
        QVERIFY(!kinds.contains(Kind::other)); // the kinds already explain more than the 1 MB used
        QVERIFY(!b.includesProtectedFolders);
    }

    // The per-user temporary folder counts under caches, and a home it holds,
    // or one that holds it, is counted once: every other kind stays what it is
    // without a temporary folder, and caches gain only the temporary
    // folder's own files.
    void temporaryFolderAndHomeCountedOnce_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("home inside the temporary folder") << "home inside";
        QTest::newRow("temporary folder inside the home") << "inside home";
        QTest::newRow("hidden temporary folder inside the home") << "hidden inside home";
        QTest::newRow("temporary folder is the home") << "home";
    }
    void temporaryFolderAndHomeCountedOnce()
    {
        QFETCH(QString, layout);
        // libpam-tmpdir's layout: the temporary homes of the test lie in it.
        std::optional<test::PrivateTemp> holding;
        if (layout == "home inside")
            holding.emplace();
        test::TestHome home;
        layOut(home);
        const QString h = home.path();
        QMap<Kind, uint64_t> without;
        {
            const TemporaryFolderSetTo shared("/"); // not the user's own: no temporary folder counts
            without = byKind(scanHome(h));
        }

        const QHash<QString, QString> inHome {{"home", h}, {"inside home", h + "/tmp"}, {"hidden inside home", h + "/.tmp"}};
        const QString temporary = holding ? holding->path() : inHome.value(layout);
        QVERIFY(QDir().mkpath(temporary));
        QVERIFY(QFile::setPermissions(temporary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(!test::FixtureTree::writeFile(temporary + "/T/scratch", QByteArray(50'000, 't')).isEmpty());
        const uint64_t ownBytes = layout == "home" ? 0 : blocksOf(temporary) + sizeOf(temporary + "/T");
        const TemporaryFolderSetTo set(temporary);
        const DiskBreakdown b = scanHome(h);
        QMap<Kind, uint64_t> kinds = byKind(b);
        QCOMPARE(kinds.value(Kind::caches), without.value(Kind::caches) + ownBytes);
        QCOMPARE(b.temporaryBytes(), ownBytes);
        kinds.remove(Kind::caches);
        without.remove(Kind::caches);
        QCOMPARE(kinds, without);
    }

    // Names are walked as the bytes they are: a folder under Videos, a file
    // in Downloads and a hidden folder whose names are no UTF-8 each count,
    // beside one that reads alike as text, and each item is kept with its
    // own bytes and identity.
    void namesAreBytes()
    {
        test::TestHome home;
        const QString h = home.path();
        const QByteArray native = QFile::encodeName(h) + '/';
        const QList<QByteArray> files {"Videos/clip\xff/movie.mkv", "Videos/clip\xef\xbf\xbd/other.mkv", "Downloads/tool\xff.deb",
                                       ".tool\xff/state"};
        for (const QByteArray& file : files)
            QVERIFY(test::SizedFiles::writeNative(native + file, 900'000));
        const DiskBreakdown b = scanHome(h);
        QCOMPARE(byKind(b).value(Kind::yourFiles), test::du({h + "/Videos", h + "/Downloads"}));
        // Each item holds what du finds in it, by its own bytes.
        const auto yourItems = b.category(Kind::yourFiles);
        QVERIFY(yourItems);
        for (const QByteArray& item :
             {QByteArray("Videos/clip\xff"), QByteArray("Videos/clip\xef\xbf\xbd"), QByteArray("Downloads/tool\xff.deb")}) {
            const auto found = std::find_if(
                yourItems->biggest.cbegin(), yourItems->biggest.cend(),
                [&](const DiskBreakdown::Item& big) { return FileNames::nativePath(big.url) == native + item; });
            QVERIFY2(found != yourItems->biggest.cend(), item.constData());
            QCOMPARE(found->bytes, test::du(QList<QByteArray> {native + item}));
        }
        // The biggest items keep the names' bytes too.
        QList<QByteArray> biggest;
        const auto yourFiles = b.category(Kind::yourFiles);
        QVERIFY(yourFiles);
        for (const DiskBreakdown::Item& item : yourFiles->biggest)
            biggest << FileNames::nativePath(item.url).mid(native.size());
        std::sort(biggest.begin(), biggest.end());
        QCOMPARE(biggest, (QList<QByteArray> {"Downloads/tool\xff.deb", "Videos/clip\xef\xbf\xbd", "Videos/clip\xff"}));
    }

    void displayNames()
    {
        test::TestHome home;
        const QString tmp = home.path() + "/tmp";
        QDir().mkpath(tmp);
        ::chmod(QFile::encodeName(tmp).constData(), 0700);
        const QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.toUtf8());
        QCOMPARE(DiskBreakdownScanner::displayName(tmp + "/T"), QStringLiteral("Temporary files"));
        QCOMPARE(DiskBreakdownScanner::displayName(tmp + "/X"), QStringLiteral("App update and signing copies"));
        QCOMPARE(DiskBreakdownScanner::displayName(tmp + "/other"), QStringLiteral("other"));
        QCOMPARE(DiskBreakdownScanner::displayName(home.path() + "/T"), QStringLiteral("T"));
        qputenv("TMPDIR", saved);
    }
};

QTEST_GUILESS_MAIN(TestDiskBreakdownScanner)
#include "tst_DiskBreakdownScanner.moc"
