#include "Core/PathContainment.h"

#include <QtTest>

using namespace sprylo;

class TestPathContainment : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void containment_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("insideOrSame");
        QTest::addColumn<bool>("strictlyInside");

        QTest::newRow("child") << "/home/a/b"
                               << "/home/a" << true << true;
        QTest::newRow("deep child") << "/home/a/b/c/d"
                                    << "/home/a" << true << true;
        QTest::newRow("same") << "/home/a"
                              << "/home/a" << true << false;
        QTest::newRow("sibling sharing a prefix") << "/home/ab"
                                                  << "/home/a" << false << false;
        QTest::newRow("child of a sibling sharing a prefix") << "/home/ab/c"
                                                             << "/home/a" << false << false;
        QTest::newRow("parent") << "/home"
                                << "/home/a" << false << false;
        QTest::newRow("anything below the root") << "/home"
                                                 << "/" << true << true;
        QTest::newRow("the root itself") << "/"
                                         << "/" << true << false;
        QTest::newRow("root is inside nothing else") << "/"
                                                     << "/home" << false << false;
        QTest::newRow("trailing slash on the folder") << "/home/a/b"
                                                      << "/home/a/" << true << true;
        QTest::newRow("trailing slash on the path") << "/home/a/"
                                                    << "/home/a" << true << false;
        QTest::newRow("trailing slashes on both") << "/home/a//"
                                                  << "/home/a/" << true << false;
        QTest::newRow("prefix with a trailing slash") << "/home/ab"
                                                      << "/home/a/" << false << false;
        QTest::newRow("empty folder holds nothing") << "/home"
                                                    << "" << false << false;
        QTest::newRow("empty path") << ""
                                    << "/home" << false << false;
        QTest::newRow("both empty") << ""
                                    << "" << false << false;
        QTest::newRow("relative in relative") << "a/b"
                                              << "a" << true << true;
        QTest::newRow("relative is not in the root") << "a/b"
                                                     << "/" << false << false;
        QTest::newRow("absolute is not in relative") << "/a/b"
                                                     << "a" << false << false;
        QTest::newRow("relative is not in absolute") << "a/b"
                                                     << "/a" << false << false;
        QTest::newRow("letter case counts") << "/Home/a"
                                            << "/home" << false << false;
    }

    void containment()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(bool, insideOrSame);
        QFETCH(bool, strictlyInside);
        QCOMPARE(PathContainment::isInsideOrSame(path, folder), insideOrSame);
        QCOMPARE(PathContainment::isStrictlyInside(path, folder), strictlyInside);
    }

    void parentOf_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");

        QTest::newRow("nested") << "/home/a/b"
                                << "/home/a";
        QTest::newRow("top level") << "/home"
                                   << "/";
        QTest::newRow("root") << "/"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("trailing slash") << "/home/a/"
                                        << "/home";
        QTest::newRow("top level with a trailing slash") << "/home/"
                                                         << "/";
        QTest::newRow("relative") << "a/b"
                                  << "a";
        QTest::newRow("bare name") << "a"
                                   << "";
    }

    void parentOf()
    {
        QFETCH(QString, path);
        QFETCH(QString, parent);
        QCOMPARE(PathContainment::parentOf(path), parent);
    }

    void walkingUpEndsAtTheRoot()
    {
        // Callers climb from a path to the root and stop on the empty parent.
        QStringList seen;
        for (QString up = QStringLiteral("/a/b/c"); !up.isEmpty(); up = PathContainment::parentOf(up))
            seen << up;
        QCOMPARE(seen, (QStringList {"/a/b/c", "/a/b", "/a", "/"}));
    }
};

QTEST_GUILESS_MAIN(TestPathContainment)
#include "tst_PathContainment.moc"
