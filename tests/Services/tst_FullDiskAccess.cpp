/*
 * Checks that access counts as granted unless a sandbox description file exists and shares neither
 * the home nor the host folder.
 */
#include "Services/FullDiskAccess.h"

#include "FixtureTree.h"

#include <QTest>

using namespace sprylo;
using sprylo::test::FixtureTree;

class TestFullDiskAccess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void grantedUnlessASandboxHidesTheHome_data()
    {
        QTest::addColumn<QByteArray>("info"); // empty: not sandboxed
        QTest::addColumn<bool>("granted");
        QTest::newRow("not sandboxed") << QByteArray() << true;
        QTest::newRow("home shared") << QByteArray("[Context]\nfilesystems=xdg-download;home;\n") << true;
        // Read access to the host is enough, so the :ro suffix must not spoil the match.
        QTest::newRow("host shared read-only") << QByteArray("[Context]\nfilesystems=host:ro;\n") << true;
        QTest::newRow("downloads only") << QByteArray("[Context]\nfilesystems=xdg-download;\n") << false;
        // A sandbox that lists no shared folders at all hides the home too.
        QTest::newRow("no context") << QByteArray("[Application]\nname=x\n") << false;
    }
    void grantedUnlessASandboxHidesTheHome()
    {
        QFETCH(QByteArray, info);
        QFETCH(bool, granted);
        FixtureTree tree;
        // The "absent" path is never written: a missing file is what marks a program outside a
        // sandbox.
        const QString path = info.isEmpty() ? tree.path("absent") : tree.write("flatpak-info", info);
        QCOMPARE(FullDiskAccess::isGranted(path), granted);
    }
};

QTEST_GUILESS_MAIN(TestFullDiskAccess)
#include "tst_FullDiskAccess.moc"
