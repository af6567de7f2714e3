/*
 * Checks how newer versions of installed applications are found, with made-up answers in place of
 * package tools and the network. The first tests feed strings and XML straight to Appcast, which
 * orders versions and picks a release. The later ones build applications with app(), hand
 * AppUpdateChecker a fake tool runner and a fetch function, and wait for the result that arrives
 * by callback. They compare updates, counts and failures as whole lists, so the order matters as
 * well as the content. Runner, applications and result are local to a test, so the tests don't
 * depend on one another.
 */
#include "Apps/AppUpdateChecker.h"
#include "Apps/Appcast.h"
#include "Apps/AppsEngine.h"

#include "AppFixtures.h"
#include "FakeToolRunner.h"

#include "FixtureTree.h"

#include <QFile>
#include <QtTest>

#include <sys/time.h>

using namespace sprylo;
using namespace sprylo::test;

namespace {

// The URL under /apps is only an identity; nothing is written there. linuxId starts as the name,
// and tests with a real ID or a package name set those afterwards.
InstalledApp app(const QString& name, InstalledApp::Kind kind, const QString& version = QString(), const QString& feed = QString())
{
    InstalledApp a;
    a.name = name;
    a.kind = kind;
    a.url = QUrl::fromLocalFile(QStringLiteral("/apps/") + name);
    a.linuxId = name;
    // An empty version or feed leaves the field as it was made, so "not known" stays distinct from
    // an empty text. The "No version" case below depends on it.
    if (!version.isEmpty())
        a.version = version;
    if (!feed.isEmpty())
        a.updateFeed = QUrl(feed);
    return a;
}

// A failure as the check reports it, for the application `app()` makes of that name.
AppUpdateChecker::Failure failure(const QString& name, const QString& reason)
{
    // Failures are compared whole, so this URL has to be built just as app() builds it.
    return {name, reason, QUrl::fromLocalFile(QStringLiteral("/apps/") + name)};
}

// Wraps the items in a complete RSS document. The namespace must be declared for the sparkle:
// names to parse. With no items the result is still a valid feed, only one without a release.
QByteArray feed(const QByteArray& items)
{
    return "<?xml version=\"1.0\"?>\n<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>x</title>"
        + items + "</channel></rss>";
}

} // namespace

class TestAppUpdateChecker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The question is "strictly newer", so equal versions give false in both directions, as the
    // two rows with 1.2 and 1.2.0 show.
    void versionOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("newer");
        // Parts compare as numbers: 10 is greater than 9, while a comparison of text would put
        // "1.10" before "1.9".
        QTest::newRow("1.10 after 1.9") << "1.10"
                                        << "1.9" << true;
        QTest::newRow("1.9 before 1.10") << "1.9"
                                         << "1.10" << false;
        QTest::newRow("1.2 equals 1.2.0") << "1.2"
                                          << "1.2.0" << false;
        QTest::newRow("1.2.0 equals 1.2") << "1.2.0"
                                          << "1.2" << false;
        // The runs of digits in 2.0b2 are 2, 0, 2 and in 2.0b1 they are 2, 0, 1, so the last one
        // decides.
        QTest::newRow("letters fall back to digit runs") << "2.0b2"
                                                         << "2.0b1" << true;
        QTest::newRow("b10 after b9") << "2.0b10"
                                      << "2.0b9" << true;
    }
    void versionOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, newer);
        QCOMPARE(Appcast::isNewer(a, b), newer);
    }

    void readsTheNewestUsableRelease()
    {
        // Four items, of which the first must win: the second and third carry higher builds, 130
        // and 140, but don't qualify, and the fourth has the lower build 110. The first item's
        // enclosure says 999, to show which of its two builds is read.
        const QByteArray data = feed(
            "<item><title>2.0</title><sparkle:version>120</sparkle:version>"
            "<sparkle:shortVersionString>2.0</sparkle:shortVersionString>"
            "<link>https://example.org/releases/2.0</link>"
            "<enclosure url=\"https://example.org/a-2.0.tar.gz\" sparkle:version=\"999\"/></item>"
            // Newer, but beta channel or for a newer system: passed over.
            "<item><sparkle:channel>beta</sparkle:channel><enclosure url=\"https://x/b\" sparkle:version=\"130\" sparkle:shortVersionString=\"2.1b1\"/></item>"
            "<item><sparkle:minimumSystemVersion>99.0</sparkle:minimumSystemVersion><sparkle:version>140</sparkle:version></item>"
            // Older, versions only from its enclosure, a plain http link.
            "<item><enclosure url=\"http://example.org/a-1.9\" sparkle:version=\"110\" sparkle:shortVersionString=\"1.9\"/></item>");
        // The second argument is the version of the running system; 6.1.0 is below the 99.0 that
        // the third item asks for.
        const auto release = Appcast::latest(data, QStringLiteral("6.1.0"));
        QVERIFY(release);
        QCOMPARE(release->display, QStringLiteral("2.0"));
        QCOMPARE(release->build, QStringLiteral("120")); // the element wins over the enclosure's attribute
        QCOMPARE(release->link, QUrl(QStringLiteral("https://example.org/releases/2.0")));

        // A release that has nothing but a short version on its enclosure is still usable; it just
        // comes without a link.
        const auto older = Appcast::latest(
            feed("<item><enclosure url=\"http://example.org/a\" sparkle:shortVersionString=\"1.9\"/></item>"),
            QStringLiteral("6.1.0"));
        QVERIFY(older && !older->link); // never a plain http link

        // XML that breaks off gives no release, and neither does a well-formed item without any
        // version.
        QVERIFY(!Appcast::latest("<rss><channel><item>", QStringLiteral("6.1.0")));
        QVERIFY(!Appcast::latest(feed("<item><title>no versions</title></item>"), QStringLiteral("6.1.0")));
    }

    void whatCanBeChecked()
    {
        // Two applications for package tools, one with a usable feed, two whose feed can't be
        // used, and one with no source at all. They are not in order of name, which the list of
        // failures below relies on.
        const QList<InstalledApp> apps {
            app(QStringLiteral("Maps"), InstalledApp::Kind::flatpak),
            app(QStringLiteral("GIMP"), InstalledApp::Kind::debianPackage, QStringLiteral("2.10")),
            app(QStringLiteral("Feedy"), InstalledApp::Kind::appImage, QStringLiteral("1.0"),
                QStringLiteral("https://example.org/feed.xml")),
            app(QStringLiteral("Plain http"), InstalledApp::Kind::appImage, QStringLiteral("1.0"),
                QStringLiteral("http://example.org/feed.xml")),
            app(QStringLiteral("No version"), InstalledApp::Kind::userEntry, QString(),
                QStringLiteral("https://example.org/feed.xml")),
            app(QStringLiteral("Nothing"), InstalledApp::Kind::appImage, QStringLiteral("1.0")),
        };
        // Index 1 is GIMP, so the order of the list above matters. app() doesn't set the package
        // name.
        QList<InstalledApp> withPackage = apps;
        withPackage[1].package = QStringLiteral("gimp");

        FakeToolRunner noTools;
        // This runner has been given no answers, so neither tool counts as present, and only
        // Feedy, which needs none, is left.
        QCOMPARE(AppUpdateChecker::checkableCount(withPackage, {&noTools, {}, {}}), 1);
        FakeToolRunner tools;
        tools.answer(QStringLiteral("flatpak"), "");
        tools.answer(QStringLiteral("apt-cache"), "");
        // With both tools answering, Maps and GIMP join Feedy. The plain http feed and the one
        // without an installed version are still not counted.
        QCOMPARE(AppUpdateChecker::checkableCount(withPackage, {&tools, {}, {}}), 3);

        // A feed that can't be checked is named with the reason, never passed over.
        std::optional<AppUpdateChecker::Result> result;
        // Every address gets a feed without items. Feedy therefore counts as checked and is no
        // failure, although there is no release to compare with.
        AppUpdateChecker::check(withPackage,
                                {&tools, [](const QUrl&, auto reply) { reply(AppUpdateChecker::FetchAnswer(feed(""))); }, {}},
                                nullptr, [&result](const AppUpdateChecker::Result& r) { result = r; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->checkedCount, 3);
        // Sorted by name, the reverse of their order in the input. "Nothing" is missing here
        // because it names no feed that could fail.
        const QList<AppUpdateChecker::Failure> failures {
            failure(QStringLiteral("No version"), QStringLiteral("Its entry names an update feed but not the version installed.")),
            failure(QStringLiteral("Plain http"),
                    QStringLiteral("Its update feed isn’t an https address, so Sprylo doesn’t read it.")),
        };
        QCOMPARE(result->failures, failures);
    }

    // Package tools answer for their packages, feeds for the rest, at most six
    // at a time; the updates come back by name, whatever finished first.
    void checksEverySource()
    {
        FakeToolRunner runner;
        // Maps has a newer version at its remote. In the apt-cache answer gimp's candidate differs
        // from what is installed, while vim's is the same, so vim must give no update.
        AppFixtures::answerFlatpakUpdates(runner, "org.gnome.Maps\t46.0\tstable\tflathub\n");
        runner.answer(QStringLiteral("apt-cache"),
                      "gimp:\n  Installed: 2.10.34-1\n  Candidate: 2.10.34-1+deb12u1\n"
                      "vim:\n  Installed: 2:9.0\n  Candidate: 2:9.0\n");
        QList<InstalledApp> apps;
        InstalledApp maps = app(QStringLiteral("Maps"), InstalledApp::Kind::flatpak, QStringLiteral("45.2"));
        maps.linuxId = QStringLiteral("org.gnome.Maps");
        maps.systemWide = false;
        maps.branch = QStringLiteral("stable");
        apps << maps;
        for (const char* name : {"gimp", "vim"}) {
            // The version "x" is a marker: the line expected for gimp shows 2.10.34-1, so the
            // installed version comes from apt-cache and not from this record.
            InstalledApp a = app(QString::fromLatin1(name), InstalledApp::Kind::debianPackage, QStringLiteral("x"));
            a.package = QString::fromLatin1(name);
            apps << a;
        }
        // Names count down while addresses count up: i = 0 is "Feed 6" and i = 6 is "Feed 0".
        // Feeds are asked in this order, so sorting the result by name really has something to do.
        for (int i = 0; i < 7; ++i)
            apps << app(QStringLiteral("Feed %1").arg(6 - i), InstalledApp::Kind::appImage, QStringLiteral("1.0"),
                        QStringLiteral("https://example.org/%1.xml").arg(i));

        // Replies are kept and not answered, so the length of this list is the number of requests
        // in flight.
        QList<std::function<void(std::optional<QByteArray>)>> pending;
        int mostInFlight = 0;
        AppUpdateChecker::Sources sources {&runner,
                                           [&](const QUrl&, auto reply) {
                                               pending << reply;
                                               mostInFlight = std::max<int>(mostInFlight, pending.size());
                                           },
                                           QStringLiteral("6.1.0")};
        std::optional<QList<AppUpdate>> result;
        AppUpdateChecker::check(apps, sources, nullptr, [&result](const AppUpdateChecker::Result& r) { result = r.updates; });
        // Checked right after check() returns, with no event loop in between: the first six
        // requests are started within the call.
        QCOMPARE(pending.size(), 6); // the seventh waits
        // The last asked answers first: a newer release, the same one, then failures.
        const QByteArray newer = feed("<item><sparkle:shortVersionString>1.1</sparkle:shortVersionString></item>");
        const QByteArray same = feed("<item><sparkle:shortVersionString>1.0</sparkle:shortVersionString></item>");
        int answered = 0;
        // Replies are taken from the end. Feed 1 answers first (n = 0, newer), which starts the
        // waiting Feed 0; that joins the end and is next (n = 1, same). Feeds 2 to 5 fail (n = 2
        // to 5), and Feed 6, asked first, answers last (n = 6, newer).
        while (!pending.isEmpty()) {
            // Taken off the list before it is called, because the call can add the next request to
            // the same list.
            auto reply = pending.takeLast();
            const int n = answered++;
            reply(n == 0 || n == 6 ? std::optional<QByteArray>(newer) : n == 1 ? std::optional<QByteArray>(same) : std::nullopt);
        }
        QTRY_VERIFY(result.has_value());
        QCOMPARE(mostInFlight, 6);

        QStringList lines;
        for (const AppUpdate& u : *result)
            lines << QStringLiteral("%1: %2 -> %3 (%4)").arg(u.app.name, u.installedVersion, u.availableVersion, u.source.text());
        // Sorted without regard to case: "gimp" stands before "Maps", though a capital M has the
        // lower character code. Feeds that failed or had the same version give no line.
        QCOMPARE(lines,
                 (QStringList {"Feed 1: 1.0 -> 1.1 (feed)", "Feed 6: 1.0 -> 1.1 (feed)",
                               "gimp: 2.10.34-1 -> 2.10.34-1+deb12u1 (apt)", "Maps: 45.2 -> 46.0 (flatpak(remote: flathub))"}));
    }

    // Snaps are checked with snapd's own list, no administrator needed; a
    // snap the user held, and every snap while automatic refreshes are
    // held, is said to wait.
    void checksSnaps_data()
    {
        // The rows differ only in what snap says about its refresh timer. The line "hold:" turns
        // telegram-desktop to postponed, while firefox, held by itself, reads "held" in both.
        QTest::addColumn<QByteArray>("refreshTime");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("refreshes run") << QByteArray("timer: 00:00~24:00/4\nlast: today at 09:12 CET\nnext: today at 15:40 CET\n")
                                       << QStringList {"firefox: 128.0 -> 129.0.1 (snap, held)",
                                                       "telegram-desktop: 5.2 -> 5.3.1 (snap)"};
        QTest::newRow("automatic refreshes held")
            << QByteArray("timer: 00:00~24:00/4\nlast: today at 09:12 CET\nhold: forever\nnext: today at 15:40 CET (but held)\n")
            << QStringList {"firefox: 128.0 -> 129.0.1 (snap, held)", "telegram-desktop: 5.2 -> 5.3.1 (snap, postponed)"};
    }
    void checksSnaps()
    {
        QFETCH(QByteArray, refreshTime);
        QFETCH(QStringList, lines);
        FakeToolRunner runner;
        // One tool, three questions: the answer depends on the exact arguments. Any other call
        // also succeeds, with no output.
        runner.answer(QStringLiteral("snap"), [refreshTime](const QStringList& arguments) {
            ToolOutcome outcome;
            outcome.started = true;
            outcome.exitStatus = 0;
            // vlc can be refreshed but is not among the applications passed in, so it must not
            // turn up in the result. The new version is read here, the old one and the "held" note
            // from the plain list.
            if (arguments == QStringList {"refresh", "--list"})
                outcome.output = "Name              Version  Rev   Size   Publisher     Notes\n"
                                 "firefox           129.0.1  4757  281MB  mozilla✓      -\n"
                                 "telegram-desktop  5.3.1    6250  67MB   telegram.desktop  -\n"
                                 "vlc               3.0.21   3777  331MB  videolan✓     -\n";
            else if (arguments == QStringList {"list"})
                outcome.output = "Name              Version  Rev   Tracking       Publisher   Notes\n"
                                 "core22            20240408 1380  latest/stable  canonical✓  base\n"
                                 "firefox           128.0    4650  latest/stable  mozilla✓    held\n"
                                 "telegram-desktop  5.2      6100  latest/stable  telegram.desktop  -\n";
            else if (arguments == QStringList {"refresh", "--time"})
                outcome.output = refreshTime;
            return outcome;
        });
        QList<InstalledApp> apps {app(QStringLiteral("firefox"), InstalledApp::Kind::snap, QStringLiteral("128.0")),
                                  app(QStringLiteral("telegram-desktop"), InstalledApp::Kind::snap, QStringLiteral("5.2"))};
        QCOMPARE(AppUpdateChecker::checkableCount(apps, {&runner, {}, {}}), 2);
        std::optional<QList<AppUpdate>> result;
        AppUpdateChecker::check(apps, {&runner, {}, {}}, nullptr,
                                [&result](const AppUpdateChecker::Result& r) { result = r.updates; });
        QTRY_VERIFY(result.has_value());
        QStringList seen;
        for (const AppUpdate& u : *result)
            seen << AppsEngine::updateLine(u).trimmed();
        QCOMPARE(seen, lines);
        // The checker may only ask. A call with sudo anywhere or starting with install would mean
        // that it tries to change the system.
        for (const FakeToolRunner::Call& call : runner.calls(QStringLiteral("snap")))
            QVERIFY2(!call.arguments.contains(QStringLiteral("sudo")) && call.arguments.first() != QLatin1String("install"),
                     qPrintable(call.arguments.join(' ')));

        // Nothing to refresh: snap says so on its standard error, and nothing is listed.
        FakeToolRunner upToDate;
        upToDate.answer(QStringLiteral("snap"), "");
        // Emptied first, or the wait below would end at once on the answer of the first check.
        result.reset();
        AppUpdateChecker::check(apps, {&upToDate, {}, {}}, nullptr,
                                [&result](const AppUpdateChecker::Result& r) { result = r.updates; });
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->isEmpty());
    }

    // Without a network a source can't be read: the applications it answers
    // for are not counted as checked, and each is named with the reason.
    // apt-cache answers from lists on disk, whose age is told.
    void offlineChecksAreNamedNotCounted()
    {
        FakeToolRunner runner;
        // Exit status 1 with no output stands for a Flatpak that couldn't reach its remotes.
        // apt-cache still answers, with a candidate equal to the installed version, so GIMP is
        // checked without giving an update.
        runner.answer(QStringLiteral("flatpak"), "", 1);
        runner.answer(QStringLiteral("apt-cache"), "gimp:\n  Installed: 2.10.34-1\n  Candidate: 2.10.34-1\n");
        FixtureTree lists;
        const QString release = FixtureTree::writeFile(
            lists.path(QStringLiteral("deb.debian.org_debian_dists_bookworm_InRelease")), "x");
        // Twelve days back, far enough from now that the time of writing the file can't be
        // mistaken for the age of the lists.
        const QDateTime updated = QDateTime::currentDateTimeUtc().addDays(-12);
        QFile file(release);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(updated, QFileDevice::FileModificationTime));
        file.close();
        // The folder gets the same time as the file. This has to come after the file is made,
        // because creating a file in a folder sets the folder's own modification time to now.
        const struct timeval times[2] = {{updated.toSecsSinceEpoch(), 0}, {updated.toSecsSinceEpoch(), 0}};
        QCOMPARE(::utimes(QFile::encodeName(lists.root()).constData(), times), 0);

        InstalledApp maps = app(QStringLiteral("Maps"), InstalledApp::Kind::flatpak);
        maps.systemWide = false;
        InstalledApp gimp = app(QStringLiteral("GIMP"), InstalledApp::Kind::debianPackage, QStringLiteral("2.10"));
        gimp.package = QStringLiteral("gimp");
        const QList<InstalledApp> apps {maps, gimp,
                                        app(QStringLiteral("Feedy"), InstalledApp::Kind::appImage, QStringLiteral("1.0"),
                                            QStringLiteral("https://example.org/feed.xml")),
                                        app(QStringLiteral("Garbled"), InstalledApp::Kind::appImage, QStringLiteral("1.0"),
                                            QStringLiteral("https://example.org/garbled.xml"))};
        AppUpdateChecker::Sources sources {
            &runner,
            [](const QUrl& url, auto reply) {
                // Two ways to fail that must read differently: one feed arrives but breaks off in
                // the middle, the other never arrives, and the text given along with it is quoted
                // in the reason.
                if (url.path().contains(QLatin1String("garbled")))
                    reply(AppUpdateChecker::FetchAnswer(QByteArray("<rss><channel><item>")));
                else
                    reply(AppUpdateChecker::FetchAnswer(std::nullopt, QStringLiteral("Host example.org not found")));
            },
            {}};
        // Points the check at the prepared folder, so the age reported is that of the fixture and
        // not of the lists on the machine that runs the test.
        sources.aptListsFolder = lists.root();
        std::optional<AppUpdateChecker::Result> result;
        AppUpdateChecker::check(apps, sources, nullptr, [&result](const AppUpdateChecker::Result& r) { result = r; });
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->updates.isEmpty());
        QCOMPARE(result->checkedCount, 1); // GIMP, from the lists on disk
        // In order of name again, although Maps comes first in the input, and package tools and
        // feeds are mixed in one list.
        const QList<AppUpdateChecker::Failure> failures {
            failure(QStringLiteral("Feedy"), QStringLiteral("Its update feed couldn’t be read (Host example.org not found).")),
            failure(QStringLiteral("Garbled"), QStringLiteral("Its update feed isn’t a feed Sprylo can read.")),
            failure(QStringLiteral("Maps"), QStringLiteral("Flatpak couldn’t list the updates of its remotes.")),
        };
        QCOMPARE(result->failures, failures);
        QVERIFY(result->packageListsUpdated.has_value());
        // The times set above hold whole seconds while `updated` keeps its milliseconds, so an
        // exact comparison could miss by a fraction.
        QVERIFY(qAbs(result->packageListsUpdated->secsTo(updated)) < 2);
    }
};

// No display is needed, but the QTRY checks rely on the event loop that comes with this main
// function.
QTEST_GUILESS_MAIN(TestAppUpdateChecker)
#include "tst_AppUpdateChecker.moc"
