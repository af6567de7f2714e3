/*
 * Checks Debian package lookups from two sides: owners and installed packages come from the real
 * dpkg-query over a throwaway database, while the parsers of owner lines and policies are fed
 * fixed text. Version comparison runs over a table of pairs, and each verdict is held against what
 * dpkg itself says of the same pair. The slots share no state, and those that need a Debian tool
 * skip themselves where it is absent.
 */
#include "Platform/DebianPackages.h"

#include "AppFixtures.h"
#include "FakeToolRunner.h"
#include "FixtureTree.h"

#include <QtTest>

using namespace sprylo;
using namespace sprylo::test;

class TestDebianPackages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The real dpkg-query over a database of the test's own.
    void readsOwnersAndPackagesFromADatabase()
    {
        if (!ToolRunner::isExecutableFile(QStringLiteral("/usr/bin/dpkg-query")))
            QSKIP("dpkg-query is not installed");
        FixtureTree tree;
        const QString gimp = tree.write(QStringLiteral("usr/share/applications/gimp.desktop"), "");
        const QString stray = tree.write(QStringLiteral("usr/share/applications/stray.desktop"), "");
        // The database lists the written desktop file under "gimp" and nothing under "gone", whose
        // status says it was removed with its configuration left behind. No package lists the
        // stray file.
        const QString db = AppFixtures::dpkgDatabase(
            tree.path(QStringLiteral("dpkg")),
            {{QStringLiteral("gimp"), QStringLiteral("2.10.34-1"), 20480, {gimp}},
             {QStringLiteral("gone"), QStringLiteral("1.0"), 10, {}, QStringLiteral("deinstall ok config-files")}});

        const ToolRunner& runner = ToolRunner::system();
        // One query holds an owned and an unowned path. The unowned one must neither spoil the
        // answer for the other nor appear with an empty owner: it is simply not a key.
        const auto owners = DebianPackages::owners({gimp, stray}, runner, db);
        QCOMPARE(owners, (QHash<QString, QString> {{gimp, QStringLiteral("gimp")}}));

        const auto packages = DebianPackages::installed({QStringLiteral("gimp"), QStringLiteral("gone")}, runner, db);
        QCOMPARE(packages.size(), 1); // only config files left of "gone"
        // The database holds the size in KiB and Package holds bytes, so 20480 becomes 20480 *
        // 1024 = 20971520.
        QCOMPARE(packages.value(QStringLiteral("gimp")),
                 (DebianPackages::Package {QStringLiteral("gimp"), QStringLiteral("2.10.34-1"), 20480ull * 1024}));
    }

    void parsesOwnerLines()
    {
        const QByteArray output = "vim-common: /usr/share/applications/vim.desktop\n"
                                  "libfoo:amd64, libfoo:i386: /usr/share/applications/foo.desktop\n"
                                  "diversion by dash from: /bin/sh\n";
        // Each line is split into owners and path. A file shared by several packages goes to the
        // first one, its architecture kept, so "libfoo:amd64, libfoo:i386" gives "libfoo:amd64".
        // The diversion line has the same shape but names no package, so its path must stay out.
        const auto owners = DebianPackages::parseOwners(output);
        QCOMPARE(owners.value(QStringLiteral("/usr/share/applications/vim.desktop")), QStringLiteral("vim-common"));
        QCOMPARE(owners.value(QStringLiteral("/usr/share/applications/foo.desktop")), QStringLiteral("libfoo:amd64"));
        QVERIFY(!owners.contains(QStringLiteral("/bin/sh")));
    }

    void parsesPolicies()
    {
        const QByteArray output = "vim:\n"
                                  "  Installed: 2:9.0.1378-2\n"
                                  "  Candidate: 2:9.0.1378-2+deb12u2\n"
                                  "  Version table:\n"
                                  "     2:9.0.1378-2+deb12u2 500\n"
                                  "        500 http://deb.debian.org/debian-security bookworm-security/main amd64 Packages\n"
                                  "gimp:\n"
                                  "  Installed: (none)\n"
                                  "  Candidate: 2.10.34-1\n";
        // An epoch puts a second colon on the line, so "Installed: 2:9.0.1378-2" must be cut after
        // the label alone to keep the "2:". The text "(none)" becomes an absent version, not a
        // version of that name.
        const auto policies = DebianPackages::parsePolicies(output);
        QCOMPARE(policies.value(QStringLiteral("vim")),
                 (DebianPackages::Policy {QStringLiteral("2:9.0.1378-2"), QStringLiteral("2:9.0.1378-2+deb12u2")}));
        QVERIFY(!policies.value(QStringLiteral("gimp")).installed);

        // A tool that cannot be run gives no result at all, which callers can tell apart from an
        // empty set of policies.
        FakeToolRunner runner;
        QVERIFY(!DebianPackages::policies({QStringLiteral("vim")}, runner)); // no apt-cache
    }

    // Debian's own comparison is the judge of ours.
    void comparesVersionsLikeDpkg_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("revision") << "1.0-1"
                                  << "1.0-2";
        // A version without an epoch counts as epoch 0, so "1:0.9" is newer than "2.0" although
        // 0.9 is less than 2.0.
        QTest::newRow("epoch wins") << "1:0.9"
                                    << "2.0";
        QTest::newRow("tilde sorts first") << "1.0~rc1"
                                           << "1.0";
        QTest::newRow("numbers by value") << "1.10"
                                          << "1.9";
        QTest::newRow("letters before signs") << "1.0a"
                                              << "1.0+";
        QTest::newRow("security update") << "2:9.0.1378-2"
                                         << "2:9.0.1378-2+deb12u2";
        QTest::newRow("equal with zeros") << "1.002"
                                          << "1.2";
        // A missing revision equals revision 0, so this pair must compare as equal and not merely
        // as close.
        QTest::newRow("no revision") << "3.4"
                                     << "3.4-0";
    }
    void comparesVersionsLikeDpkg()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        if (!ToolRunner::isExecutableFile(QStringLiteral("/usr/bin/dpkg")))
            QSKIP("dpkg is not installed");
        // dpkg answers through its exit status, so a run that yields a value means the relation
        // holds and one that yields none means it does not.
        const auto dpkgSays = [](const QString& x, const char* op, const QString& y) {
            return ToolRunner::system()
                .run(QStringLiteral("/usr/bin/dpkg"), {QStringLiteral("--compare-versions"), x, QLatin1String(op), y}, 30)
                .has_value();
        };
        const int ours = DebianPackages::compareVersions(a, b);
        // The sign alone is compared, and the swapped call checks that it turns round. For "1.10"
        // and "1.9" ours is positive, so "lt" and "eq" are both false, and the swapped pair must
        // be negative where dpkg says "lt".
        QCOMPARE(ours < 0, dpkgSays(a, "lt", b));
        QCOMPARE(ours == 0, dpkgSays(a, "eq", b));
        QCOMPARE(DebianPackages::compareVersions(b, a) < 0, dpkgSays(b, "lt", a));
    }
};

QTEST_GUILESS_MAIN(TestDebianPackages)
#include "tst_DebianPackages.moc"
