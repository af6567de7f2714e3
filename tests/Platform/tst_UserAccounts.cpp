/*
 * Checks how UserAccounts tells system accounts from people and finds their names, using
 * login.defs and passwd files written into a fixture tree. Each data row builds its own tree and
 * takes a fresh snapshot, so no row depends on another. The first table varies the uid against
 * fixed files; the second varies login.defs and writes no passwd.
 */
#include "Platform/UserAccounts.h"

#include "FakeProc.h"
#include "FixtureTree.h"

#include <QtTest>

using namespace sprylo;
using test::FakeProc;

class TestUserAccounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Whose an id is on a Debian desktop, by the range and the shell.
    void systemAccountsAndPeople_data()
    {
        QTest::addColumn<uint32_t>("uid");
        QTest::addColumn<bool>("system");
        QTest::addColumn<std::optional<QString>>("name");
        using N = std::optional<QString>;
        QTest::newRow("root") << 0u << true << N("root");
        QTest::newRow("a daemon's account") << 112u << true << N("colord");
        QTest::newRow("the display manager's, shell false") << 117u << true << N("Debian-gdm");
        // The range alone decides: 999 is below 1000, so it is the system's even without an entry
        // to name it.
        QTest::newRow("below the range, not listed") << 999u << true << N();
        QTest::newRow("a person at the start of the range") << 1000u << false << N("ann");
        QTest::newRow("another person, shell zsh") << 1001u << false << N("bob");
        // Here the shell overrules the range: 1002 is at or above the minimum, but nologin makes
        // it a system account.
        QTest::newRow("a service account in the range, nologin") << 1002u << true << N("buildbot");
        // An empty shell field is not a refusal to log in; passwd gives it the meaning of the
        // default shell.
        QTest::newRow("in the range, no shell given") << 1003u << false << N("carol");
        QTest::newRow("a directory account /etc/passwd does not list") << 1500u << false << N();
        QTest::newRow("nobody") << 65534u << true << N("nobody");
    }
    void systemAccountsAndPeople()
    {
        QFETCH(uint32_t, uid);
        QFETCH(bool, system);
        QFETCH(std::optional<QString>, name);
        test::FixtureTree tree;
        FakeProc proc(tree.root());
        proc.writeEtc(QStringLiteral("login.defs"), FakeProc::debianLoginDefs());
        // The extra lines follow the standard ones, so the "root" row also shows that the later
        // toor entry does not replace the name of uid 0. The "+" lines have an empty uid field,
        // which must not be read as 0.
        proc.writeEtc(QStringLiteral("passwd"),
                      FakeProc::debianPasswd() + "buildbot:x:1002:1002::/var/lib/buildbot:/usr/sbin/nologin\n"
                          + "carol:x:1003:1003::/home/carol:\n"
                          // NIS compatibility lines and a second name for root are not accounts of their own.
                          + "+@admins::::::\n+:::::::\ntoor:x:0:0::/root:/usr/sbin/nologin\nbroken line\n");
        const UserAccounts::Snapshot accounts = UserAccounts(proc.roots()).read();
        QCOMPARE(accounts.uidMin, 1000u);
        QCOMPARE(accounts.isSystemAccount(uid), system);
        QCOMPARE(accounts.name(uid), name);
    }

    void loginRange_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("loginDefs"); // absent: no file
        QTest::addColumn<uint32_t>("uidMin");
        QTest::newRow("no login.defs") << std::optional<QByteArray>() << 1000u;
        QTest::newRow("Debian's") << std::optional(FakeProc::debianLoginDefs()) << 1000u;
        QTest::newRow("an older range, tab separated") << std::optional<QByteArray>("UID_MIN\t\t500\nUID_MAX\t60000\n") << 500u;
        QTest::newRow("commented out") << std::optional<QByteArray>("#UID_MIN 500\n") << 1000u;
        QTest::newRow("not a number") << std::optional<QByteArray>("UID_MIN many\n") << 1000u;
        // The key has to match as a whole: a prefix match on UID_MIN would take 500 from this
        // line.
        QTest::newRow("a longer key") << std::optional<QByteArray>("UID_MINIMUM 500\n") << 1000u;
    }
    void loginRange()
    {
        QFETCH(std::optional<QByteArray>, loginDefs);
        QFETCH(uint32_t, uidMin);
        test::FixtureTree tree;
        FakeProc proc(tree.root());
        if (loginDefs)
            proc.writeEtc(QStringLiteral("login.defs"), *loginDefs);
        const UserAccounts::Snapshot accounts = UserAccounts(proc.roots()).read();
        QCOMPARE(accounts.uidMin, uidMin);
        // Checks both sides of the boundary: with a minimum of 500, 499 is the system's and 500 is
        // not.
        QVERIFY(accounts.isSystemAccount(uidMin - 1));
        // Without /etc/passwd an id in the range may be a person's: never the system's.
        QVERIFY(!accounts.isSystemAccount(uidMin));
        // Names come from passwd alone, so even uid 0 has none here.
        QCOMPARE(accounts.name(0), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestUserAccounts)
#include "tst_UserAccounts.moc"
