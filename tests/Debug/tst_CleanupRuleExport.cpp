#include "Debug/CleanupRuleExport.h"
#include "Core/Bundle.h"

#include "FixtureTree.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace sprylo;
using sprylo::test::FixtureTree;

namespace {

QJsonObject ruleById(const QJsonArray& rules, const QString& id)
{
    for (const QJsonValue& value : rules) {
        if (value.toObject().value("id").toString() == id)
            return value.toObject();
    }
    return {};
}

} // namespace

class TestCleanupRuleExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void documentHoldsRulesAndLeftovers()
    {
        const QByteArray bytes = CleanupRuleExport::document();
        const QJsonObject root = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(root.keys(), QStringList({"rules", "uninstallLeftovers", "version"}));
        const QJsonArray rules = root.value("rules").toArray();
        QCOMPARE(rules.size(), 27);
        QCOMPARE(rules.last().toObject().value("id").toString(), QStringLiteral("app-cache"));
        for (const QJsonValue& value : rules) {
            const QJsonObject rule = value.toObject();
            const bool rebuilds = rule.value("safety").toString() == QLatin1String("Rebuilds automatically");
            QVERIFY2(rule.contains("cost") == rebuilds && rule.contains("consequence") == rebuilds,
                     qPrintable(rule.value("id").toString()));
        }
        const QJsonObject homebrew = ruleById(rules, "package.homebrew");
        QCOMPARE(homebrew.value("cost").toString(), QStringLiteral("Not needed anymore"));
        QCOMPARE(homebrew.value("consequence").toString(), QStringLiteral("Not needed: the software is already installed."));
        QCOMPARE(ruleById(rules, "device.update-files").value("consequence").toString(),
                 QStringLiteral("Downloads again only if you update or restore a device from this computer."));
        QCOMPARE(ruleById(rules, "device.update-files").value("cost").toString(),
                 QStringLiteral("Downloaded again when needed"));
        QCOMPARE(ruleById(rules, "package.npm").value("consequence").toString(),
                 QStringLiteral("Downloads again when a project needs it."));
        QCOMPARE(ruleById(rules, "xcode.derived-data").value("cost").toString(), QStringLiteral("Made again on this computer"));
        QCOMPARE(ruleById(rules, "package.maven").value("safety").toString(), QStringLiteral("Review before removing"));

        // Exactly the folders the leftover finder looks in: the kinds Linux
        // keeps no folder for are searched nowhere and not listed.
        const QJsonArray leftovers = root.value("uninstallLeftovers").toArray();
        QStringList folders;
        for (const QJsonValue& value : leftovers)
            folders << value.toObject().value("folder").toString();
        QCOMPARE(folders.mid(0, 6), (QStringList {"~/.local/share", "~/.cache", "~/.var/app", "~/.config", "~/.local/state",
                                                  "~/.config/autostart and ~/.config/systemd/user"}));
        QCOMPARE(leftovers.first().toObject().value("explanation").toString(),
                 QStringLiteral("Settings, databases and downloaded content"));
        QCOMPARE(leftovers.size(), 7);
        for (const char* known : {"~/.mozilla/firefox", "~/.cache/google-chrome", "~/.config/JetBrains/<product>"})
            QVERIFY2(folders.last().split(QStringLiteral(", ")).contains(QLatin1String(known)), known);
        for (const QJsonValue& value : leftovers)
            QVERIFY(!value.toObject().value("folder").toString().contains("None on Linux"));
        // Nothing in the document points at the Mac's places.
        QVERIFY(!bytes.contains("Library"));

        // Sorted keys, plain slashes, pretty-printed.
        QVERIFY(bytes.contains("\"~/.cache/pip\""));
        QVERIFY(!bytes.contains("\\/"));
        QVERIFY(bytes.indexOf("\"consequence\"") < bytes.indexOf("\"cost\""));
        QVERIFY(bytes.indexOf("\"rules\"") < bytes.indexOf("\"uninstallLeftovers\""));
        QVERIFY(bytes.contains("\n    "));
    }

    void versionFallsBackToDevelopment()
    {
        QCOMPARE(Bundle::shortVersion(QVariant()), QStringLiteral("development"));
        QCOMPARE(Bundle::shortVersion(QVariant(42)), QStringLiteral("development"));
        QCOMPARE(Bundle::shortVersion(QVariant(QStringLiteral("1.4"))), QStringLiteral("1.4"));
        QCoreApplication::setApplicationVersion(QString());
        QVERIFY(!Bundle::shortVersion().isEmpty());
    }

    void commandLineMode()
    {
        const QString program = qEnvironmentVariable("SPRYLO_SPRYLO_BIN");
        if (program.isEmpty())
            QSKIP("the program's path is not known");
        FixtureTree tree;
        QProcess run;
        run.setWorkingDirectory(tree.root());
        run.start(program, {"--export-cleanup-rules", "rules.json"});
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.exitCode(), 0);
        QVERIFY(run.readAllStandardOutput().isEmpty());
        QFile written(tree.path("rules.json"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QJsonObject root = QJsonDocument::fromJson(written.readAll()).object();
        QCOMPARE(root.value("rules").toArray().size(), 27);
        QCOMPARE(root.value("version").toString(), QStringLiteral(SPRYLO_VERSION));

        run.start(program, {"--export-cleanup-rules", tree.path("missing/rules.json")});
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.exitCode(), 1);
        QVERIFY(run.readAllStandardOutput().isEmpty());
        const QByteArray error = run.readAllStandardError();
        QVERIFY(error.startsWith("Couldn't write the cleanup rules: "));
        QVERIFY(error.endsWith('\n'));
        QVERIFY(!QFile::exists(tree.path("missing/rules.json")));
    }
};

QTEST_GUILESS_MAIN(TestCleanupRuleExport)
#include "tst_CleanupRuleExport.moc"
