#include "UI/Storage/StoragePaths.h"

#include "TestHome.h"

#include <QtTest>

using namespace sprylo;

// The storage rows write the user's home folder as "~", and only as a whole
// path component: a neighbour whose name merely begins like the home's stays
// as written, and so does everything while the home is the root.
class TestStoragePaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tilde_data()
    {
        // "H" stands for the test's home folder.
        QTest::addColumn<QString>("homeVariable");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the home itself") << "H"
                                         << "H"
                                         << "~";
        QTest::newRow("below the home") << "H"
                                        << "H/Documents/report.pdf"
                                        << "~/Documents/report.pdf";
        QTest::newRow("outside the home") << "H"
                                          << "/srv/media/film.mkv"
                                          << "/srv/media/film.mkv";
        QTest::newRow("a neighbour named like the home") << "H"
                                                         << "H2/notes.txt"
                                                         << "H2/notes.txt";
        QTest::newRow("HOME written with a trailing slash") << "H/"
                                                            << "H/Downloads"
                                                            << "~/Downloads";
        QTest::newRow("the root as home") << "/"
                                          << "/var/cache/apt"
                                          << "/var/cache/apt";
    }
    void tilde()
    {
        QFETCH(QString, homeVariable);
        QFETCH(QString, path);
        QFETCH(QString, shown);
        test::TestHome home;
        const auto resolve = [&home](QString text) {
            return text.startsWith(QLatin1Char('H')) ? text.replace(0, 1, home.path()) : text;
        };
        qputenv("HOME", resolve(homeVariable).toUtf8());
        QCOMPARE(StoragePaths::tilde(resolve(path)), resolve(shown));
    }
};

QTEST_GUILESS_MAIN(TestStoragePaths)
#include "tst_StoragePaths.moc"
