/*
 * Checks the JSON document of cleanup rules in three forms: as bytes in memory, as a file written
 * in this process, and as the file the real program writes when started with
 * --export-cleanup-rules. The helpers reduce rule arrays to ids, and one expected list serves both
 * the document and the program's file. After each test function the reports left by started
 * programs are collected, and any report fails that function. The test with a full disk needs a
 * small file system of its own and is skipped where none can be mounted.
 */
#include "CommandLine/CleanupRuleExport.h"
#include "Core/Bundle.h"
#include "Platform/ChildProcess.h"

#include "FixtureTree.h"
#include "PrivateMounts.h"
#include "SanitizerReports.h"
#include "SpecialFiles.h"
#include "TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace sprylo;
using sprylo::test::FixtureTree;

namespace {

// Gives an empty object for an unknown id. Its values then read as empty strings, so a comparison
// with the expected text fails with a plain message.
QJsonObject ruleById(const QJsonArray& rules, const QString& id)
{
    for (const QJsonValue& value : rules) {
        if (value.toObject().value("id").toString() == id)
            return value.toObject();
    }
    return {};
}

// A rule without an id adds an empty string instead of being passed over, so it still shows up in
// a comparison.
QStringList ids(const QJsonArray& rules)
{
    QStringList found;
    for (const QJsonValue& value : rules)
        found << value.toObject().value("id").toString();
    return found;
}

// The rules that can find something on Linux, in the file's order.
QStringList linuxRuleIds()
{
    return {"package.npm",           "package.yarn",         "package.homebrew", "package.pip",           "package.cocoapods",
            "package.gradle",        "package.go",           "package.swiftpm",  "package.cargo",         "package.uv",
            "package.pnpm",          "package.bun",          "package.maven",    "simulator.unavailable", "logs.apps",
            "projects.node-modules", "downloads.installers", "app-cache"};
}

} // namespace

// The reports object lives as long as the test object: cleanup() empties it after each function,
// and commandLineMode() asks it to describe a program that ended badly.
class TestCleanupRuleExport : public QObject {
    Q_OBJECT
    test::SanitizerReports m_reports;

private Q_SLOTS:
    // Whatever the programs this function started did wrong fails it.
    void cleanup()
    {
        const QString reports = m_reports.take();
        QVERIFY2(reports.isEmpty(), qPrintable(reports));
    }

    // Order in the file is checked on the raw bytes, content on the parsed object, because
    // QJsonObject sorts its keys and loses the order they were written in.
    void documentHoldsRulesAndLeftovers()
    {
        const QByteArray bytes = CleanupRuleExport::document();
        const QJsonObject root = QJsonDocument::fromJson(bytes).object();
        // Names the full set of top-level keys, so adding one to the export means adding it here
        // too, in sorted place.
        QCOMPARE(root.keys(), QStringList({"leftOutRules", "rules", "uninstallLeftovers", "version"}));
        // The header comes first in the file.
        QVERIFY(bytes.indexOf("\"leftOutRules\"") < bytes.indexOf("\"rules\""));
        const QJsonArray rules = root.value("rules").toArray();
        QCOMPARE(ids(rules), linuxRuleIds());
        // The rules for tools that do not run on Linux are named, each with its reason, and nowhere else.
        const QJsonArray leftOut = root.value("leftOutRules").toArray();
        QCOMPARE(ids(leftOut),
                 (QStringList {"xcode.derived-data", "xcode.device-support", "xcode.previews", "simulator.caches",
                               "browser.chrome-update-copies", "device.update-files", "mail.downloads", "xcode.archives",
                               "device.backups"}));
        for (const QJsonValue& value : leftOut) {
            const QJsonObject rule = value.toObject();
            // The exact key list also proves that a left-out rule carries no location or safety.
            QCOMPARE(rule.keys(), (QStringList {"id", "reason", "title"}));
            QVERIFY2(rule.value("reason").toString().contains("Linux"), qPrintable(rule.value("id").toString()));
        }
        QCOMPARE(ruleById(leftOut, "mail.downloads").value("reason").toString(),
                 QStringLiteral("Apple’s Mail does not run on Linux"));
        for (const QJsonValue& value : rules) {
            const QJsonObject rule = value.toObject();
            const bool rebuilds = rule.value("safety").toString() == QLatin1String("Rebuilds automatically");
            // Cost and consequence must both be there for rules that rebuild automatically and
            // both be absent for the rest. package.npm has the two; package.maven, which is to be
            // reviewed before removing, must have neither.
            QVERIFY2(rule.contains("cost") == rebuilds && rule.contains("consequence") == rebuilds,
                     qPrintable(rule.value("id").toString()));
        }
        const QJsonObject homebrew = ruleById(rules, "package.homebrew");
        QCOMPARE(homebrew.value("cost").toString(), QStringLiteral("Not needed anymore"));
        QCOMPARE(homebrew.value("consequence").toString(), QStringLiteral("Not needed: the software is already installed."));
        QCOMPARE(ruleById(rules, "package.npm").value("consequence").toString(),
                 QStringLiteral("Downloads again when a project needs it."));
        QCOMPARE(ruleById(rules, "package.npm").value("cost").toString(), QStringLiteral("Downloaded again when needed"));
        QCOMPARE(ruleById(rules, "package.go").value("cost").toString(), QStringLiteral("Made again on this computer"));
        QCOMPARE(ruleById(rules, "package.maven").value("safety").toString(), QStringLiteral("Review before removing"));

        // Exactly the folders the leftover finder looks in: the kinds Linux
        // keeps no folder for are searched nowhere and not listed.
        const QJsonArray leftovers = root.value("uninstallLeftovers").toArray();
        QStringList folders;
        for (const QJsonValue& value : leftovers)
            folders << value.toObject().value("folder").toString();
        // The first six entries each have a fixed text. The seventh joins many application folders
        // with a comma and a space, so it is split below and searched for a few known ones.
        QCOMPARE(folders.mid(0, 6),
                 (QStringList {"~/.local/share", "~/.cache", "~/.var/app", "~/.config", "~/.local/state",
                               "~/.config/autostart and ~/.config/systemd/user"}));
        QCOMPARE(leftovers.first().toObject().value("explanation").toString(),
                 QStringLiteral("Settings, databases and downloaded content"));
        // Guards the split above: with an eighth entry, last() would no longer be the joined list.
        QCOMPARE(leftovers.size(), 7);
        for (const char* known : {"~/.mozilla/firefox", "~/.cache/google-chrome", "~/.config/JetBrains/<product>"})
            QVERIFY2(folders.last().split(QStringLiteral(", ")).contains(QLatin1String(known)), known);
        for (const QJsonValue& value : leftovers)
            QVERIFY(!value.toObject().value("folder").toString().contains("None on Linux"));
        // Nothing in the document points at the Mac's places, and no rule
        // offered points nowhere.
        QVERIFY(!bytes.contains("Library"));
        for (const QJsonValue& value : rules)
            QVERIFY(!value.toObject().value("location").toString().contains("None on Linux"));

        // Sorted keys, plain slashes, pretty-printed.
        QVERIFY(bytes.contains("\"~/.cache/pip\""));
        QVERIFY(!bytes.contains("\\/"));
        // indexOf finds the first occurrence, so this compares the first rule that has both keys;
        // "consequence" sorts before "cost" because n comes before s.
        QVERIFY(bytes.indexOf("\"consequence\"") < bytes.indexOf("\"cost\""));
        QVERIFY(bytes.indexOf("\"rules\"") < bytes.indexOf("\"uninstallLeftovers\""));
        QVERIFY(bytes.contains("\n    "));
    }

    // An unset value and one that isn't a string both give the fallback: 42 becomes "development",
    // not "42".
    void versionFallsBackToDevelopment()
    {
        QCOMPARE(Bundle::shortVersion(QVariant()), QStringLiteral("development"));
        QCOMPARE(Bundle::shortVersion(QVariant(42)), QStringLiteral("development"));
        QCOMPARE(Bundle::shortVersion(QVariant(QStringLiteral("1.4"))), QStringLiteral("1.4"));
        // Clears the version for the whole test process, so later slots here can't count on it.
        // The program started in commandLineMode() has its own.
        QCoreApplication::setApplicationVersion(QString());
        QVERIFY(!Bundle::shortVersion().isEmpty());
    }

    // A FIFO would block the export until a reader came, a device would
    // swallow it: neither is written to, and a folder is not either.
    void refusesWhatIsNotAFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("device") << "device";
        QTest::newRow("link to a device") << "zero";
        QTest::newRow("folder") << "folder";
    }
    // Each row puts something other than a regular file at the path, then expects write to return
    // an error instead of an empty optional.
    void refusesWhatIsNotAFile()
    {
        QFETCH(QString, kind);
        FixtureTree tree;
        // Three kinds are made at this path inside the fixture; the "device" row swaps it for
        // /dev/null itself.
        QString path = tree.path("rules.json");
        if (kind == "fifo")
            QVERIFY(test::SpecialFiles::fifoAt(path));
        else if (kind == "device")
            path = QStringLiteral("/dev/null");
        else if (kind == "zero")
            QVERIFY(test::SpecialFiles::endlessDeviceAt(path));
        else
            tree.mkdir("rules.json");
        const std::optional<QString> error = CleanupRuleExport::write(path);
        QVERIFY(error);
        // The message starts with the path as it was passed in, so for the link row it names the
        // link and not the device behind it.
        QCOMPARE(*error, path + QStringLiteral(" is not a regular file"));
        // A temporary file renamed over the path would have left a regular file here, so the FIFO
        // must still be one.
        if (kind == "fifo")
            QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
    }

    // The export goes through a temporary file: a failed one (its disk
    // full, a real file system filled up) leaves the old file whole. A link
    // names the file that is replaced.
    void aFailedExportLeavesTheOldFileWhole()
    {
        FixtureTree tree;
        tree.mkdir("kept");
        // Mounted on the folder "kept" only, so the link beside it stays outside the full disk.
        // Declared after tree, the disk is also destroyed before it.
        test::ScopedTmpfs disk("256k", tree.path("kept"));
        if (!disk.mounted())
            QSKIP(test::PrivateMounts::refusal());
        // Written after the mount and before the filling: earlier it would be hidden under the
        // mount, later there would be no room for it.
        const QString old = tree.write("kept/rules.json", "{\"old\": true}");
        const QString link = tree.path("rules.json");
        QVERIFY(QFile::link(old, link));
        QVERIFY(disk.fill());
        const std::optional<QString> error = CleanupRuleExport::write(link);
        // The error names the link the caller gave, not its target, followed by the system's text
        // for a full disk.
        QCOMPARE(error, std::optional<QString>(link + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(ENOSPC))));
        QFile kept(old);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("{\"old\": true}"));
        kept.close();
        // Hidden files are listed too, so a temporary file left behind under a dotted name would
        // be noticed. "filler" is what used up the space.
        QCOMPARE(QDir(tree.path("kept")).entryList(QDir::Files | QDir::Hidden), (QStringList {"filler", "rules.json"}));

        disk.unfill();
        QCOMPARE(CleanupRuleExport::write(link), std::nullopt);
        // The link must survive a successful export. The new document is then read through the old
        // file's own path, which proves that the target was replaced and not the link.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(QJsonDocument::fromJson(kept.readAll()).object().contains("rules"));
    }

    // Runs the built program three times: a good export, a folder that doesn't exist and a FIFO.
    void commandLineMode()
    {
        const QString program = qEnvironmentVariable("SPRYLO_SPRYLO_BIN");
        if (program.isEmpty())
            QSKIP("the program's path is not known");
        FixtureTree tree;
        test::TestHome home;
        ChildProcess::Options options;
        // The first run passes the bare name "rules.json", which the child resolves against this
        // folder. Without it the file would land wherever the test was started.
        options.workingDirectory = tree.root();
        options.output = ChildProcess::Channel::capture;
        options.errors = ChildProcess::Channel::capture;
        ChildProcess run;
        QVERIFY(run.start(program, {"--export-cleanup-rules", "rules.json"}, options));
        // Waits up to 30 seconds for the exit code; on failure the message comes from the reports,
        // which describe how the program ended.
        QVERIFY2(run.waitForFinished(30000) && run.exitCode() == 0, qPrintable(m_reports.ending(run)));
        QVERIFY(run.output().isEmpty());
        QFile written(tree.path("rules.json"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QJsonObject root = QJsonDocument::fromJson(written.readAll()).object();
        QCOMPARE(ids(root.value("rules").toArray()), linuxRuleIds());
        // The child reports the version it was built with, so it has to equal the macro compiled
        // into this test and not the fallback.
        QCOMPARE(root.value("version").toString(), QStringLiteral(SPRYLO_VERSION));

        ChildProcess missing;
        QVERIFY(missing.start(program, {"--export-cleanup-rules", tree.path("missing/rules.json")}, options));
        // Failure gives exit code 1 with standard output still empty; the reason goes to standard
        // error alone.
        QVERIFY2(missing.waitForFinished(30000) && missing.exitCode() == 1, qPrintable(m_reports.ending(missing)));
        QVERIFY(missing.output().isEmpty());
        // The line names the file it could not write.
        QCOMPARE(missing.errors(),
                 "Couldn’t write the cleanup rules: " + QFile::encodeName(tree.path("missing/rules.json"))
                     + ": No such file or directory\n");
        // The export doesn't create missing folders on the way to its file.
        QVERIFY(!QFile::exists(tree.path("missing/rules.json")));

        // No reader ever opens this FIFO, so a program that opened it for writing would block. The
        // wait below would then run out and fail the test instead of hanging it.
        QVERIFY(test::SpecialFiles::fifoAt(tree.path("pipe")));
        ChildProcess fifo;
        QVERIFY(fifo.start(program, {"--export-cleanup-rules", tree.path("pipe")}, options));
        QVERIFY2(fifo.waitForFinished(30000) && fifo.exitCode() == 1, qPrintable(m_reports.ending(fifo)));
        QVERIFY(fifo.errors().startsWith("Couldn’t write the cleanup rules: "));
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
SPRYLO_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestCleanupRuleExport)
#include "tst_CleanupRuleExport.moc"
