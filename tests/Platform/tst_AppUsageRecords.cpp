/*
 * Checks when applications were last used, as read from two desktops' own records: an XML file of
 * GNOME Shell and an SQLite database of KDE's activity manager. Each test lays such files out
 * below a data folder in a fixture tree, lets forDataFolder() locate them and queries what read()
 * returns. exists() tells whether there was a usable record, lastUsed() whether it names the
 * application.
 */
#include "Platform/AppUsageRecords.h"

#include "AppFixtures.h"
#include "FixtureTree.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace sprylo;
using namespace sprylo::test;

class TestAppUsageRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsGnomeShellsRecord()
    {
        FixtureTree tree;
        // Two contexts name one application: the later sighting counts.
        tree.write(QStringLiteral("gnome-shell/application_state"),
                   "<?xml version=\"1.0\"?>\n<application-state>\n  <context id=\"\">\n"
                   "    <application id=\"org.gnome.Maps.desktop\" open-window-count=\"0\" score=\"3\" last-seen=\"1700000000\"/>\n"
                   "  </context>\n  <context id=\"work\">\n"
                   "    <application id=\"org.gnome.Maps.desktop\" open-window-count=\"1\" score=\"1\" last-seen=\"1700000500\"/>\n"
                   "  </context>\n</application-state>\n");
        const auto records = AppUsageRecords::read(AppUsageRecords::Sources::forDataFolder(tree.root()));
        QVERIFY(records.exists());
        // The second context wins by its later time, although its score of 1 is below the other's
        // 3. The id is accepted with and without its .desktop suffix.
        QCOMPARE(records.lastUsed(QStringLiteral("org.gnome.Maps")), QDateTime::fromSecsSinceEpoch(1700000500));
        QCOMPARE(records.lastUsed(QStringLiteral("org.gnome.Maps.desktop")), QDateTime::fromSecsSinceEpoch(1700000500));
        QVERIFY(!records.lastUsed(QStringLiteral("vim"))); // recorded desktop, never seen
    }

    void readsKdesActivityDatabase()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
            QSKIP("Qt's SQLite driver is not installed");
        FixtureTree tree;
        const QString path = tree.mkdir(QStringLiteral("kactivitymanagerd/resources")) + QStringLiteral("/database");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE ResourceScoreCache (usedActivity TEXT, initiatingAgent TEXT, "
                                          "targettedResource TEXT, scoreType INTEGER, cachedScore FLOAT, "
                                          "firstUpdate INTEGER, lastUpdate INTEGER)")));
            // Two agents report the same application, and the later time, 1700000900, must win.
            // The third row has the latest time of all but names a file, so it must not show up as
            // an application.
            QVERIFY(q.exec(QStringLiteral("INSERT INTO ResourceScoreCache VALUES "
                                          "('a', 'org.kde.plasma.kicker', 'applications:org.kde.kate.desktop', 0, 1, 1, 1700000100),"
                                          "('b', 'org.kde.krunner', 'applications:org.kde.kate.desktop', 0, 1, 1, 1700000900),"
                                          "('a', 'org.kde.dolphin', 'file:///home/x/notes.txt', 0, 1, 1, 1700009999)")));
            db.close();
        }
        // Qt wants no connection or query object left when a connection is removed; the block
        // above ends their lives first.
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
        const auto records = AppUsageRecords::read(AppUsageRecords::Sources::forDataFolder(tree.root()));
        QVERIFY(records.exists());
        QCOMPARE(records.lastUsed(QStringLiteral("org.kde.kate")), QDateTime::fromSecsSinceEpoch(1700000900));
        QVERIFY(!records.lastUsed(QStringLiteral("notes.txt")));
    }

    // Without any record nothing is known, and that is told apart.
    void noRecordAtAll()
    {
        FixtureTree tree;
        // Both files are in place but neither can be parsed, so exists() must go by what was read
        // and not by a file being there.
        tree.write(QStringLiteral("gnome-shell/application_state"), "not xml at all");
        tree.write(QStringLiteral("kactivitymanagerd/resources/database"), "not a database");
        const auto records = AppUsageRecords::read(AppUsageRecords::Sources::forDataFolder(tree.root()));
        QVERIFY(!records.exists());
        QVERIFY(!records.lastUsed(QStringLiteral("org.gnome.Maps")));
    }
};

QTEST_GUILESS_MAIN(TestAppUsageRecords)
#include "tst_AppUsageRecords.moc"
