#include "Apps/LeftoverFinder.h"

#include <QtTest>

using namespace sprylo;

class TestLeftoverFinder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void isApple_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("apple");
        QTest::newRow("plain") << "com.apple.Safari" << true;
        QTest::newRow("upper case") << "COM.APPLE.notes" << true;
        QTest::newRow("group") << "group.com.apple.notes" << true;
        QTest::newRow("team") << "ABCDE12345.com.apple.x" << true;
        QTest::newRow("team then group") << "ABCDE12345.group.com.apple.x" << true;
        QTest::newRow("systemgroup") << "systemgroup.com.apple.x" << true;
        QTest::newRow("nine-letter prefix") << "ABCDE1234.com.apple.x" << false;
        QTest::newRow("other vendor") << "com.example.apple" << false;
        QTest::newRow("bare prefix") << "com.apple" << false;
    }
    void isApple()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, apple);
        QCOMPARE(LeftoverFinder::isApple(identifier), apple);
    }

    void vendorFolderCandidates()
    {
        using Pairs = QList<QPair<QString, QString>>;
        QCOMPARE(LeftoverFinder::vendorFolderCandidates(QStringLiteral("Acme Foo Pro"), QStringLiteral("com.acmecorp.foo.pro")),
                 (Pairs {{"Acme", "Foo Pro"}, {"acmecorp", "foo.pro"}}));
        // Short or generic vendors and short products count for nothing.
        QCOMPARE(LeftoverFinder::vendorFolderCandidates(QStringLiteral("Foo Bar"), QStringLiteral("com.foo.ab")), Pairs {});
        QCOMPARE(LeftoverFinder::vendorFolderCandidates(QStringLiteral("Helper Thing"), QStringLiteral("org.Data.thing")), Pairs {});
        QCOMPARE(LeftoverFinder::vendorFolderCandidates(QStringLiteral("Single"), QStringLiteral("two.parts")), Pairs {});
    }
};

QTEST_GUILESS_MAIN(TestLeftoverFinder)
#include "tst_LeftoverFinder.moc"
