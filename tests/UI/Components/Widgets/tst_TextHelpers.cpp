/*
 * Pins the wording of two text helpers. friendlyFolder turns an item's path into a phrase for the
 * folder that holds it, and RelativeDate turns the gap between two times into words. Each slot
 * ending in _data fills a table, and Qt Test runs the slot of the same name once for each of its
 * rows. The helpers get their surroundings as arguments, the home and temporary folders or a fixed
 * "now", so the rows need no real folder and no running clock.
 */
#include "Core/RelativeDate.h"
#include "UI/Components/Widgets/FriendlyFolder.h"

#include <QtTest>

using namespace sprylo;

class TestTextHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void friendlyFolder_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("expected");
        const QString home = QStringLiteral("/home/me");
        QTest::newRow("directly in home") << "/home/me/notes.txt"
                                          << "your home folder";
        // The file name is dropped and the home part becomes "~", so only the holding folder is
        // named.
        QTest::newRow("below home") << "/home/me/Documents/Reports/q3.pdf"
                                    << "~/Documents/Reports";
        QTest::newRow("dot segments resolved") << "/home/me/Documents/../Music/./song.mp3"
                                               << "~/Music";
        // Folders must match by whole path components: /home/meg starts with the characters of
        // /home/me but lies outside it.
        QTest::newRow("other user with home as prefix") << "/home/meg/notes.txt"
                                                        << "/home/meg";
        QTest::newRow("directly in /tmp") << "/tmp/download.zip"
                                          << "a temporary folder";
        // A folder below a temporary root is named in front of the phrase, here "x"; a file
        // directly in the root gets the phrase alone.
        QTest::newRow("in a folder of /private/var/folders") << "/private/var/folders/x/file"
                                                             << "x, a temporary folder";
        QTest::newRow("the given temporary directory") << "/home/me/.tmp/file"
                                                       << "a temporary folder";
        // The temporary folder lies inside home here, so it has to be tested before home, or this
        // would read "~/.tmp/build".
        QTest::newRow("below it, inside home") << "/home/me/.tmp/build/file"
                                               << "build, a temporary folder";
        QTest::newRow("/var/tmp") << "/var/tmp/file"
                                  << "a temporary folder";
        QTest::newRow("/Library") << "/Library/Caches/x"
                                  << "a system folder";
        QTest::newRow("/usr/local") << "/usr/local/bin/tool"
                                    << "a system folder";
        QTest::newRow("/private/etc") << "/private/etc/hosts"
                                      << "a system folder";
        QTest::newRow("/etc") << "/etc/fstab"
                              << "a system folder";
        QTest::newRow("/usr2 is not /usr") << "/usr2/file"
                                           << "/usr2";
        QTest::newRow("another volume") << "/media/me/USB/Photos/a.jpg"
                                        << "/media/me/USB/Photos";
        QTest::newRow("/Volumes") << "/Volumes/Backup/a.jpg"
                                  << "/Volumes/Backup";
    }
    void friendlyFolder()
    {
        QFETCH(QString, item);
        QFETCH(QString, expected);
        // Both folders are passed with a trailing slash, yet a file directly in them must still be
        // recognised.
        QCOMPARE(sprylo::friendlyFolder(item, QStringLiteral("/home/me/"), QStringLiteral("/home/me/.tmp/")), expected);
    }

    void relativeDate_data()
    {
        QTest::addColumn<qint64>("offset"); // seconds from now
        QTest::addColumn<QString>("expected");
        QTest::newRow("one hour ahead") << qint64(3600) << "in 1 hour";
        QTest::newRow("three days back") << qint64(-3 * 86400) << "3 days ago";
        // 36 hours are 1.5 days and 150 seconds are 2.5 minutes: the count is cut, not rounded, to
        // 1 day and 2 minutes.
        QTest::newRow("36 hours back") << qint64(-36 * 3600) << "1 day ago";
        QTest::newRow("ten days back") << qint64(-10 * 86400) << "1 week ago";
        QTest::newRow("45 seconds back") << qint64(-45) << "45 seconds ago";
        QTest::newRow("two minutes ahead") << qint64(150) << "in 2 minutes";
        // A gap of zero is worded as the future.
        QTest::newRow("now") << qint64(0) << "in 0 seconds";
        QTest::newRow("70 days back") << qint64(-70 * 86400) << "2 months ago";
        QTest::newRow("400 days ahead") << qint64(400 * 86400) << "in 1 year";
    }
    void relativeDate()
    {
        QFETCH(qint64, offset);
        QFETCH(QString, expected);
        // A fixed date keeps the month and year rows from shifting with the day the test runs.
        const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
        QCOMPARE(RelativeDate::string(now.addSecs(offset), now), expected);
    }

    void namedRelativeDate_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("expected");
        // A count of one day, week or month gets a name of its own; two months and a single hour
        // keep the counted form.
        QTest::newRow("36 hours back") << qint64(-36 * 3600) << "yesterday";
        QTest::newRow("ten days back") << qint64(-10 * 86400) << "last week";
        QTest::newRow("40 days back") << qint64(-40 * 86400) << "last month";
        QTest::newRow("70 days back") << qint64(-70 * 86400) << "2 months ago";
        QTest::newRow("a day ahead") << qint64(86400) << "tomorrow";
        QTest::newRow("within the second") << qint64(0) << "now";
        QTest::newRow("one hour ahead") << qint64(3600) << "in 1 hour";
    }
    void namedRelativeDate()
    {
        QFETCH(qint64, offset);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
        QCOMPARE(RelativeDate::named(now.addSecs(offset), now), expected);
    }
};

QTEST_MAIN(TestTextHelpers)
#include "tst_TextHelpers.moc"
