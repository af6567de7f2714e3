// The install rules and the Debian package, checked in a temporary folder:
// the files land where desktops look for them, the desktop's own validators
// accept them, the installed program needs nothing of the build folder, and
// the package holds exactly what the install does.
#include "Platform/DesktopEntry.h"
#include "Platform/SingleInstance.h"
#include "Platform/Trash.h"
#include "SanitizerReports.h"
#include "ToolRun.h"

#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unistd.h>

using sprylo::test::runTool;
using sprylo::test::ToolRun;

namespace {

const QString appId = QStringLiteral("com.meridelkasto.sprylo");
const QList<int> iconSizes {16, 22, 24, 32, 48, 64, 128, 256, 512};

// Every file an install holds, relative to its prefix, sorted.
QStringList expectedFiles()
{
    QStringList files {
        QStringLiteral("bin/sprylo"),
        QStringLiteral("share/applications/") + appId + QStringLiteral(".desktop"),
        QStringLiteral("share/metainfo/") + appId + QStringLiteral(".metainfo.xml"),
        QStringLiteral("share/icons/hicolor/scalable/apps/") + appId + QStringLiteral(".svg"),
        QStringLiteral("share/man/man1/sprylo.1.gz"),
        QStringLiteral("share/doc/sprylo/copyright"),
        QStringLiteral("share/doc/sprylo/changelog.Debian.gz"),
    };
    for (int size : iconSizes)
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + appId + QStringLiteral(".png");
    files.sort();
    return files;
}

// The files (and links) below `root`, relative to it, sorted.
QStringList filesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(root.size() + 1);
    files.sort();
    return files;
}

QString tool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// The text of a gzip file, and whether its header is free of a name and a
// time stamp (what `gzip -n` leaves out, so rebuilds are identical).
struct Gunzipped {
    QString text;
    bool reproducible = false;
};

Gunzipped gunzip(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(10);
    Gunzipped result;
    // ID1 ID2 CM FLG MTIME(4) …: no FNAME flag (bit 3), and MTIME zero.
    result.reproducible = head.size() == 10 && head.startsWith("\x1f\x8b") && !(head.at(3) & 0x08)
        && head.mid(4, 4) == QByteArray(4, '\0');
    result.text = sprylo::test::runTool(QStringLiteral("gzip"), {QStringLiteral("-dc"), path}).output;
    return result;
}

// The package's version: the program's, with the Debian revision.
const QString packageVersion = QStringLiteral(SPRYLO_VERSION "-1");

} // namespace

class TestInstall : public QObject {
    Q_OBJECT
    sprylo::test::SanitizerReports m_reports;
    QTemporaryDir m_dir;
    QString m_stage;  // DESTDIR of an install under /usr, as the package makes it
    QString m_prefix; // `make install` straight into a prefix of the user's choosing

    QString usr() const { return m_stage + QStringLiteral("/usr"); }

private Q_SLOTS:
    // Whatever the programs this function started did wrong fails it.
    void cleanup()
    {
        const QString reports = m_reports.take();
        QVERIFY2(reports.isEmpty(), qPrintable(reports));
    }

    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_stage = m_dir.filePath(QStringLiteral("stage"));
        m_prefix = m_dir.filePath(QStringLiteral("my prefix"));
        const QString build = QStringLiteral(SPRYLO_BUILD_DIR);

        // The road the README gives, first: it builds what is missing, so the
        // stage below holds the same files. Its list of what it installed is
        // kept here, not over the one a real install left in the build folder.
        QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
        plain.remove(QStringLiteral("DESTDIR"));
        const ToolRun toPrefix = runTool(QStringLiteral("make"),
                                         {QStringLiteral("-s"), QStringLiteral("-C"), QStringLiteral(SPRYLO_SOURCE_DIR),
                                          QStringLiteral("install"), QStringLiteral("BUILD=") + build,
                                          QStringLiteral("PREFIX=") + m_prefix,
                                          QStringLiteral("INSTALLED=") + m_dir.filePath(QStringLiteral("installed.txt"))},
                                         120'000, plain);
        QVERIFY2(toPrefix.succeeded(), qPrintable(toPrefix.output));

        QProcessEnvironment staged = QProcessEnvironment::systemEnvironment();
        staged.insert(QStringLiteral("DESTDIR"), m_stage);
        const ToolRun toStage = runTool(QStringLiteral(SPRYLO_CMAKE),
                                        {QStringLiteral("--install"), build, QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                        120'000, staged);
        QVERIFY2(toStage.succeeded(), qPrintable(toStage.output));
    }

    // Exactly the program and its desktop files, in the same places below any
    // prefix: nothing of the tests, no library, nothing written outside.
    void installedFiles()
    {
        QStringList belowUsr;
        for (const QString& file : expectedFiles())
            belowUsr << QStringLiteral("usr/") + file;
        QCOMPARE(filesBelow(m_stage), belowUsr);
        QCOMPARE(filesBelow(m_prefix), expectedFiles());

        for (const QString& file : expectedFiles()) {
            const QFileInfo info(usr() + QLatin1Char('/') + file);
            QVERIFY2(info.isReadable() && info.permissions().testFlag(QFileDevice::ReadOther), qPrintable(file));
            QCOMPARE(info.isExecutable(), file.startsWith(QStringLiteral("bin/")));
        }
    }

    // Each bitmap is drawn at the size its folder names, and is not empty.
    void iconSizes()
    {
        for (int size : ::iconSizes) {
            const QString path = usr() + QStringLiteral("/share/icons/hicolor/%1x%1/apps/").arg(size) + appId
                + QStringLiteral(".png");
            const QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            QCOMPARE(image.size(), QSize(size, size));
            QVERIFY2(qAlpha(image.pixel(size / 2, size / 2)) == 255, qPrintable(path)); // the tile's middle
            QVERIFY2(qAlpha(image.pixel(0, 0)) < 255, qPrintable(path));                // its rounded corner
        }
    }

    // What the entry and the metadata name is installed: the entry's program
    // (found on PATH by name) and icon, the metadata's entry and program.
    void namesPointAtInstalledFiles()
    {
        const auto entry = sprylo::DesktopEntry::load(usr() + QStringLiteral("/share/applications/") + appId
                                                      + QStringLiteral(".desktop"));
        QVERIFY(entry);
        const auto exec = entry->execArguments();
        QVERIFY(exec && exec->size() == 1);
        QVERIFY2(QFileInfo(usr() + QStringLiteral("/bin/") + exec->first()).isExecutable(), qPrintable(exec->first()));
        QCOMPARE(entry->string(QStringLiteral("TryExec")), exec->first());
        const QString icon = entry->icon().value_or(QString());
        QVERIFY(QFileInfo::exists(usr() + QStringLiteral("/share/icons/hicolor/scalable/apps/") + icon + QStringLiteral(".svg")));
        QVERIFY(QFileInfo::exists(usr() + QStringLiteral("/share/icons/hicolor/48x48/apps/") + icon + QStringLiteral(".png")));

        QFile metadata(usr() + QStringLiteral("/share/metainfo/") + appId + QStringLiteral(".metainfo.xml"));
        QVERIFY(metadata.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(metadata.readAll());
        const auto launchable = QRegularExpression(QStringLiteral(R"(<launchable type="desktop-id">([^<]+)</launchable>)")).match(xml);
        QVERIFY(launchable.hasMatch());
        QVERIFY(QFileInfo::exists(usr() + QStringLiteral("/share/applications/") + launchable.captured(1)));
        const auto binary = QRegularExpression(QStringLiteral(R"(<binary>([^<]+)</binary>)")).match(xml);
        QVERIFY(binary.hasMatch());
        QVERIFY(QFileInfo(usr() + QStringLiteral("/bin/") + binary.captured(1)).isExecutable());
    }

    // The desktop's own validators accept the installed files.
    void validators()
    {
        const QString desktopValidator = tool("desktop-file-validate");
        const QString appstream = tool("appstreamcli");
        if (desktopValidator.isEmpty() || appstream.isEmpty())
            QSKIP("desktop-file-validate (desktop-file-utils) or appstreamcli (appstream) is not installed");

        const ToolRun desktop = runTool(desktopValidator,
                                        {usr() + QStringLiteral("/share/applications/") + appId + QStringLiteral(".desktop")});
        QVERIFY2(desktop.succeeded() && desktop.output.trimmed().isEmpty(), qPrintable(desktop.output));

        const ToolRun metadata = runTool(appstream,
                                         {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--strict"),
                                          usr() + QStringLiteral("/share/metainfo/") + appId + QStringLiteral(".metainfo.xml")});
        QVERIFY2(metadata.succeeded(), qPrintable(metadata.output));
        // The whole tree: the metadata's entry and icon are where it says.
        const ToolRun tree = runTool(appstream, {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), m_stage});
        QVERIFY2(tree.succeeded(), qPrintable(tree.output));
    }

    // The manual page renders without a warning and tells every option and
    // window name the program's own usage lists; the copyright names the
    // licence in Debian's format; the changelog and the metadata's newest
    // release are this version.
    void documents()
    {
        const Gunzipped manual = gunzip(usr() + QStringLiteral("/share/man/man1/sprylo.1.gz"));
        QVERIFY(manual.reproducible);
        QVERIFY2(manual.text.startsWith(QStringLiteral(".\\\"")) && manual.text.contains(QStringLiteral(".TH SPRYLO 1")),
                 qPrintable(manual.text.left(200)));
        QString plain = manual.text;
        plain.replace(QStringLiteral("\\-"), QStringLiteral("-")).remove(QStringLiteral("\\%"));
        const ToolRun help = runTool(usr() + QStringLiteral("/bin/sprylo"), {QStringLiteral("--help")});
        QVERIFY2(help.succeeded(), qPrintable(help.output));
        static const QRegularExpression option(QStringLiteral(R"(^  (--[a-z-]+))"), QRegularExpression::MultilineOption);
        int options = 0;
        for (auto it = option.globalMatch(help.output); it.hasNext(); ++options) {
            const QString word = it.next().captured(1);
            QVERIFY2(QRegularExpression(QStringLiteral("^\\.(B|BI|BR) ") + QRegularExpression::escape(word) + QStringLiteral("\\b"),
                                        QRegularExpression::MultilineOption)
                         .match(plain)
                         .hasMatch(),
                     qPrintable(word));
        }
        QVERIFY(options >= 10);
        const auto names = QRegularExpression(QStringLiteral(R"(A window NAME is one of: ([^.]+)\.)")).match(help.output);
        QVERIFY2(names.hasMatch(), qPrintable(help.output));
        for (const QString& name : names.captured(1).split(QStringLiteral(", ")))
            QVERIFY2(plain.contains(QStringLiteral(".BR ") + name + QStringLiteral(" ")), qPrintable(name));
        for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "EXIT STATUS"})
            QVERIFY2(plain.contains(QStringLiteral(".SH ") + QLatin1String(section) + QLatin1Char('\n')), section);
        // A script reading the status learns why --diagnose ended with 1: its
        // report is incomplete.
        const QString exitStatus = plain.section(QStringLiteral(".SH EXIT STATUS\n"), 1).section(QStringLiteral("\n.SH "), 0, 0);
        QVERIFY2(exitStatus.contains(QStringLiteral("--diagnose")) && exitStatus.contains(QStringLiteral("incomplete")),
                 qPrintable(exitStatus));
        // FILES names the lock, its note and the socket where the program
        // puts them and by the names it gives them: in a home folder ("~")
        // and a temporary folder ("/tmp") of the test's, a lock in each.
        const QString files = plain.section(QStringLiteral(".SH FILES\n"), 1).section(QStringLiteral("\n.SH "), 0, 0);
        QTemporaryDir places;
        const QString home = places.filePath(QStringLiteral("home"));
        const QString temporary = places.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(home) && QDir().mkpath(temporary));
        const QString uid = QString::number(::getuid());
        const QRegularExpression ownName(QStringLiteral("sprylo-%1(-[0-9a-f]+)?").arg(uid));
        const auto asDocumented = [&](QString path) {
            if (path.startsWith(home + QLatin1Char('/')))
                path.replace(0, home.size(), QStringLiteral("~"));
            if (path.startsWith(temporary + QLatin1Char('/')))
                path.replace(0, temporary.size(), QStringLiteral("/tmp"));
            return path.replace(QStringLiteral("/sprylo-%1/").arg(uid), QStringLiteral("/sprylo-UID/"))
                .replace(ownName, QStringLiteral("sprylo-UID-MACHINE"));
        };
        const sprylo::SingleInstance both(QStringLiteral("sprylo"), {home, temporary});
        const sprylo::SingleInstance temporaryOnly(QStringLiteral("sprylo"), {QString(), temporary});
        for (const QString& documented :
             {asDocumented(both.lockPath()), asDocumented(temporaryOnly.lockPath()),
              QFileInfo(asDocumented(both.socketNotePath())).fileName(),
              QStringLiteral("$XDG_RUNTIME_DIR/") + QFileInfo(asDocumented(both.socketPath())).fileName()})
            QVERIFY2(files.contains(documented), qPrintable(documented + QStringLiteral(" in:\n") + files));
        // And by the name `ss -xl` shows, the address it was made at before
        // it was moved to its place: a listening primary's, in a runtime
        // folder of the test's.
        {
            QTemporaryDir runtime;
            QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
            const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
            sprylo::SingleInstance primary(QStringLiteral("sprylo"), {home, temporary});
            const sprylo::SingleInstance::Role role = primary.start({QStringLiteral("sprylo")});
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
            QCOMPARE(role, sprylo::SingleInstance::Role::primary);
            QVERIFY2(primary.socketPath().startsWith(runtime.path() + QLatin1Char('/')), qPrintable(primary.socketPath()));
            // The kernel's table of sockets: the one bound below the test's own folder.
            QFile table(QStringLiteral("/proc/net/unix"));
            QVERIFY(table.open(QIODevice::ReadOnly));
            QStringList bound;
            for (const QByteArray& line : table.readAll().split('\n')) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                if (fields.size() >= 8 && fields.at(7).startsWith(QFile::encodeName(runtime.path()) + '/'))
                    bound << QFile::decodeName(fields.at(7));
            }
            QCOMPARE(bound.size(), 1);
            const auto made = QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(runtime.path())
                                                 + QStringLiteral("/\\.[A-Za-z0-9]{6}/s$"))
                                  .match(bound.first());
            QVERIFY2(made.hasMatch(), qPrintable(bound.first()));
            const QString documented = bound.first().mid(runtime.path().size() + 1).replace(1, 6, QStringLiteral("XXXXXX"));
            QVERIFY2(files.contains(documented), qPrintable(documented + QStringLiteral(" in:\n") + files));
        }
        if (const QString man = tool("man"); !man.isEmpty()) {
            const ToolRun warnings = runTool(QStringLiteral("sh"),
                                             {QStringLiteral("-c"),
                                              QStringLiteral(R"(MANWIDTH=80 man --warnings -E UTF-8 -l "$1" 2>&1 >/dev/null)"),
                                              QStringLiteral("sh"), usr() + QStringLiteral("/share/man/man1/sprylo.1.gz")});
            QVERIFY2(warnings.succeeded() && warnings.output.trimmed().isEmpty(), qPrintable(warnings.output));
        }

        QFile copyright(usr() + QStringLiteral("/share/doc/sprylo/copyright"));
        QVERIFY(copyright.open(QIODevice::ReadOnly));
        const QString copyrightText = QString::fromUtf8(copyright.readAll());
        QVERIFY(copyrightText.startsWith(
            QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")));
        QVERIFY(copyrightText.contains(QStringLiteral("\nFiles: *\n")));
        QVERIFY(copyrightText.contains(QStringLiteral("\nLicense: GPL-3+\n")));
        QVERIFY(copyrightText.contains(QStringLiteral("/usr/share/common-licenses/GPL-3")));
        QFile licence(QStringLiteral(SPRYLO_SOURCE_DIR "/LICENSE"));
        QVERIFY(licence.open(QIODevice::ReadOnly));
        QVERIFY(licence.readAll().contains("GNU GENERAL PUBLIC LICENSE\n                       Version 3, 29 June 2007"));

        const Gunzipped changelog = gunzip(usr() + QStringLiteral("/share/doc/sprylo/changelog.Debian.gz"));
        QVERIFY(changelog.reproducible);
        QVERIFY2(changelog.text.startsWith(QStringLiteral("sprylo (") + packageVersion + QStringLiteral(") ")),
                 qPrintable(changelog.text.left(100)));

        QFile metadata(usr() + QStringLiteral("/share/metainfo/") + appId + QStringLiteral(".metainfo.xml"));
        QVERIFY(metadata.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(metadata.readAll());
        QVERIFY(xml.contains(QStringLiteral("<project_license>GPL-3.0-or-later</project_license>")));
        const auto release = QRegularExpression(QStringLiteral("<releases>\\s*<release version=\"([^\"]+)\"")).match(xml);
        QVERIFY2(release.hasMatch() && release.captured(1) == QStringLiteral(SPRYLO_VERSION), qPrintable(xml));
    }

    // The notes on the platform (docs/platform.md) say what the program
    // does and says: which file systems tell two lives of an inode number
    // apart by a birth time, for ext2 and ext3 as mke2fs makes them here
    // today; and every reason an emptying gives for an item that stayed,
    // as the program words it.
    void platformNotes_data()
    {
        QTest::addColumn<QString>("made");   // a file system mke2fs makes, or none
        QTest::addColumn<int>("error");      // an errno emptying may meet, or 0
        QTest::addColumn<QString>("saying"); // a sentence the notes hold, or none
        QTest::newRow("ext2 made today") << "ext2" << 0 << QString();
        QTest::newRow("ext3 made today") << "ext3" << 0 << QString();
        QTest::newRow("an item marked immutable") << QString() << EPERM << QString();
        QTest::newRow("an item Sprylo may not delete") << QString() << EACCES << QString();
        QTest::newRow("an item on a read-only drive") << QString() << EROFS << QString();
        QTest::newRow("an item in use") << QString() << EBUSY << QString();
        QTest::newRow("more items left") << QString() << 0 << QStringLiteral("N other items were left too.");
    }
    void platformNotes()
    {
        QFETCH(QString, made);
        QFETCH(int, error);
        QFETCH(QString, saying);
        QFile file(QStringLiteral(SPRYLO_SOURCE_DIR "/docs/platform.md"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Lines joined, as a sentence may break anywhere.
        QString notes = QString::fromUtf8(file.readAll());
        if (!made.isEmpty()) {
            const QStringList sbin {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
            const QString mke2fs = QStandardPaths::findExecutable(QStringLiteral("mke2fs"), sbin);
            const QString debugfs = QStandardPaths::findExecutable(QStringLiteral("debugfs"), sbin);
            if (mke2fs.isEmpty() || debugfs.isEmpty())
                QSKIP("mke2fs and debugfs (e2fsprogs) make and read the file system");
            QTemporaryDir dir;
            const QString image = dir.filePath(made + QStringLiteral(".img"));
            const ToolRun making = runTool(
                mke2fs, {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-t"), made, image, QStringLiteral("8M")});
            QVERIFY2(making.succeeded(), qPrintable(making.output));
            // The root folder as made: its inode's size, and whether it has room for a birth time.
            const ToolRun root = runTool(debugfs, {QStringLiteral("-R"), QStringLiteral("stat <2>"), image});
            QVERIFY2(root.succeeded(), qPrintable(root.output));
            const ToolRun super = runTool(debugfs, {QStringLiteral("-R"), QStringLiteral("stats"), image});
            const auto size = QRegularExpression(QStringLiteral("Inode size:\\s+(\\d+)")).match(super.output);
            QVERIFY2(size.hasMatch(), qPrintable(super.output));
            const QString life = root.output.contains(QStringLiteral("crtime:")) ? QStringLiteral("birth time")
                                                                                 : QStringLiteral("handle");
            const QRegularExpression row(
                QStringLiteral("^\\| ([^|]*\\b%1\\b[^|]*\\b%2-byte inodes[^|]*) \\| ([^|]*) \\|$").arg(made, size.captured(1)),
                QRegularExpression::MultilineOption);
            const QRegularExpressionMatch found = row.match(notes);
            QVERIFY2(found.hasMatch(),
                     qPrintable(made + QStringLiteral(" with ") + size.captured(1) + QStringLiteral("-byte inodes")));
            QVERIFY2(found.captured(2).startsWith(life), qPrintable(found.captured(0)));
            return;
        }
        notes.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString said = error != 0 ? sprylo::Trash::removalReason(error) + QLatin1Char('.') : saying;
        QVERIFY2(notes.contains(said), qPrintable(said));
    }

    // `make uninstall` removes what the last `make install` wrote, where it
    // wrote it: a staged install (DESTDIR) after a plain one into the same
    // prefix is removed from its stage, never from the prefix, and an
    // uninstall given a DESTDIR removes nothing outside it.
    void uninstallRemovesWhatTheLastInstallWrote_data()
    {
        QTest::addColumn<bool>("lastStaged"); // the plain install first, then the staged one; or the other way
        QTest::addColumn<bool>("stageGiven"); // `make uninstall DESTDIR=stage`
        QTest::addColumn<bool>("removed");    // the uninstall removed files (and succeeded)
        QTest::newRow("staged last, DESTDIR given") << true << true << true;
        QTest::newRow("staged last, no DESTDIR") << true << false << true;
        QTest::newRow("plain last, DESTDIR given") << false << true << false;
        QTest::newRow("plain last, no DESTDIR") << false << false << true;
    }
    void uninstallRemovesWhatTheLastInstallWrote()
    {
        QFETCH(bool, lastStaged);
        QFETCH(bool, stageGiven);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString prefix = dir.filePath(QStringLiteral("prefix"));
        const QString stage = dir.filePath(QStringLiteral("stage"));
        const QString staged = stage + prefix;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DESTDIR"));
        const auto make = [&](const QString& target, std::optional<QString> destdir) {
            QStringList arguments {QStringLiteral("-s"),
                                   QStringLiteral("-C"),
                                   QStringLiteral(SPRYLO_SOURCE_DIR),
                                   target,
                                   QStringLiteral("BUILD=" SPRYLO_BUILD_DIR),
                                   QStringLiteral("PREFIX=") + prefix,
                                   QStringLiteral("INSTALLED=") + dir.filePath(QStringLiteral("installed.txt"))};
            if (destdir)
                arguments << QStringLiteral("DESTDIR=") + *destdir;
            return runTool(QStringLiteral("make"), arguments, 120'000, env);
        };
        for (const bool toStage : {!lastStaged, lastStaged}) {
            const ToolRun installed = make(QStringLiteral("install"), toStage ? std::optional(stage) : std::nullopt);
            QVERIFY2(installed.succeeded(), qPrintable(installed.output));
        }
        QCOMPARE(filesBelow(prefix), expectedFiles());
        QCOMPARE(filesBelow(staged), expectedFiles());

        const ToolRun uninstalled = make(QStringLiteral("uninstall"), stageGiven ? std::optional(stage) : std::nullopt);
        QVERIFY2(uninstalled.succeeded() == removed, qPrintable(uninstalled.output));
        QCOMPARE(filesBelow(prefix), removed && !lastStaged ? QStringList() : expectedFiles());
        QCOMPARE(filesBelow(staged), removed && lastStaged ? QStringList() : expectedFiles());
        if (!removed)
            QVERIFY2(uninstalled.output.contains(QStringLiteral("Nothing removed")), qPrintable(uninstalled.output));
    }

    // `make install` installs the program as the package holds it: without
    // its symbol table and debugging sections, which stay in the build's copy.
    void makeInstallStripsTheProgram()
    {
        const QString readelf = tool("readelf");
        if (readelf.isEmpty())
            QSKIP("readelf (binutils) is not installed");
        const ToolRun sections = runTool(readelf,
                                         {QStringLiteral("-S"), QStringLiteral("-W"), m_prefix + QStringLiteral("/bin/sprylo")});
        QVERIFY2(sections.succeeded() && sections.output.contains(QStringLiteral(" .text ")), qPrintable(sections.output));
        static const QRegularExpression symbols(QStringLiteral(R"(\s\.(symtab|debug_\w+)\s)"));
        const auto found = symbols.match(sections.output);
        QVERIFY2(!found.hasMatch(), qPrintable(found.captured(0)));
    }

    // The installed program runs on its own: it names no folder of the build
    // to load libraries from, and does its work from the install.
    void programRunsWithoutTheBuildFolder()
    {
        const QString program = m_prefix + QStringLiteral("/bin/sprylo");
        const QString readelf = tool("readelf");
        if (!readelf.isEmpty()) {
            const ToolRun dynamic = runTool(readelf, {QStringLiteral("-d"), program});
            QVERIFY2(dynamic.succeeded(), qPrintable(dynamic.output));
            QVERIFY2(!dynamic.output.contains(QStringLiteral("RPATH")) && !dynamic.output.contains(QStringLiteral("RUNPATH")),
                     qPrintable(dynamic.output));
        }
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            env.remove(QString::fromLatin1(name));
        const QString rules = home.filePath(QStringLiteral("rules.json"));
        const ToolRun exported = runTool(program, {QStringLiteral("--export-cleanup-rules"), rules}, 60'000, env);
        QVERIFY2(exported.succeeded(), qPrintable(exported.output));
        QVERIFY(QFileInfo(rules).size() > 0);
    }

    // `make deb`'s package, built here into a temporary folder: it holds the
    // install under /usr and nothing else, owned by root with the usual
    // modes, and names the libraries the program needs.
    void debianPackage()
    {
        const QString dpkgDeb = tool("dpkg-deb");
        if (dpkgDeb.isEmpty())
            QSKIP("dpkg-deb is not installed: not a Debian system");
        const QString out = m_dir.filePath(QStringLiteral("package"));
        const ToolRun pack = runTool(QStringLiteral(SPRYLO_CPACK),
                                     {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out,
                                      QStringLiteral("--config"), QStringLiteral(SPRYLO_BUILD_DIR "/CPackConfig.cmake")},
                                     240'000);
        QVERIFY2(pack.succeeded(), qPrintable(pack.output));
        const QStringList debs = QDir(out).entryList({QStringLiteral("sprylo_*.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        const QString deb = out + QLatin1Char('/') + debs.first();

        // "-rwxr-xr-x root/root  123 2024-01-01 00:00 ./usr/bin/sprylo"
        const ToolRun contents = runTool(dpkgDeb, {QStringLiteral("-c"), deb});
        QVERIFY2(contents.succeeded(), qPrintable(contents.output));
        static const QRegularExpression line(QStringLiteral(R"(^([-dl])(\S{9})\s+(\S+)\s+\d+\s+\S+\s+\S+\s+\./(.*)$)"));
        QStringList files;
        QStringList folders;
        for (const QString& text : contents.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const auto m = line.match(text);
            QVERIFY2(m.hasMatch(), qPrintable(text));
            QVERIFY2(m.captured(3) == QStringLiteral("root/root"), qPrintable(text));
            if (m.captured(1) == QStringLiteral("d")) {
                QVERIFY2(m.captured(2) == QStringLiteral("rwxr-xr-x"), qPrintable(text));
                if (!m.captured(4).isEmpty())
                    folders << m.captured(4).chopped(1);
                continue;
            }
            QVERIFY2(m.captured(1) == QStringLiteral("-"), qPrintable(text));
            const QString path = m.captured(4);
            const bool program = path.startsWith(QStringLiteral("usr/bin/"));
            QVERIFY2(m.captured(2) == (program ? QStringLiteral("rwxr-xr-x") : QStringLiteral("rw-r--r--")), qPrintable(text));
            files << path;
        }
        files.sort();
        QCOMPARE(files, filesBelow(m_stage));
        // No folder of its own beyond those that hold its files.
        for (const QString& folder : folders)
            QVERIFY2(std::any_of(files.cbegin(), files.cend(),
                                 [&](const QString& f) { return f.startsWith(folder + QLatin1Char('/')); }),
                     qPrintable(folder));

        // The desktop files are the install's own, byte for byte.
        const QString unpacked = m_dir.filePath(QStringLiteral("unpacked"));
        const ToolRun extract = runTool(dpkgDeb, {QStringLiteral("-x"), deb, unpacked});
        QVERIFY2(extract.succeeded(), qPrintable(extract.output));
        for (const QString& file : files) {
            if (file.startsWith(QStringLiteral("usr/bin/")))
                continue; // stripped in the package
            QFile packed(unpacked + QLatin1Char('/') + file);
            QFile installed(m_stage + QLatin1Char('/') + file);
            QVERIFY(packed.open(QIODevice::ReadOnly) && installed.open(QIODevice::ReadOnly));
            QVERIFY2(packed.readAll() == installed.readAll(), qPrintable(file));
        }

        const ToolRun fields = runTool(
            dpkgDeb,
            {QStringLiteral("-f"), deb, QStringLiteral("Package"), QStringLiteral("Depends"), QStringLiteral("Recommends")});
        QVERIFY2(fields.succeeded(), qPrintable(fields.output));
        QVERIFY2(fields.output.startsWith(QStringLiteral("Package: sprylo\n")), qPrintable(fields.output));
        for (const char* library : {"libqt6widgets6", "libqt6svg6", "libqt6dbus6", "libxcb-ewmh2", "libssl3", "libc6"})
            QVERIFY2(
                QRegularExpression(QStringLiteral(R"(Depends:.*\b%1\b)").arg(QLatin1String(library))).match(fields.output).hasMatch(),
                qPrintable(fields.output));
        QVERIFY2(fields.output.contains(QStringLiteral("Recommends: libqt6sql6-sqlite")), qPrintable(fields.output));
        const ToolRun version = runTool(dpkgDeb, {QStringLiteral("-f"), deb, QStringLiteral("Version")});
        QCOMPARE(version.output.trimmed(), packageVersion); // one field alone is printed without its name

        // Debian's own checker finds no error; what else it says is printed.
        const QString lintian = tool("lintian");
        if (lintian.isEmpty())
            QSKIP("lintian is not installed (scripts/packages.txt lists it)");
        const ToolRun checked = runTool(lintian, {QStringLiteral("--fail-on"), QStringLiteral("error"), deb}, 300'000);
        qInfo().noquote() << "lintian:"
                          << (checked.output.trimmed().isEmpty() ? QStringLiteral("nothing to report") : checked.output.trimmed());
        QVERIFY2(checked.succeeded()
                     && !checked.output.contains(QRegularExpression(QStringLiteral("^E: "), QRegularExpression::MultilineOption)),
                 qPrintable(checked.output));
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_Install.moc"
