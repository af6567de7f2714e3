#include "UI/Storage/ShowTrash.h"

#include "FakeAlertPresenter.h"
#include "TestHome.h"

#include <QtTest>

using namespace sprylo;

// "Show" on the Trash never fails in silence: when no file manager takes the
// Trash or its folder, the user is told so and where the Trash is.
class TestShowTrash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheTrashOrSaysWhatWentWrong_data()
    {
        QTest::addColumn<QStringList>("taken"); // the addresses something opens
        QTest::addColumn<bool>("alert");
        QTest::newRow("the desktop shows trash:///") << QStringList {"trash:///"} << false;
        QTest::newRow("only the folder opens") << QStringList {"file"} << false;
        QTest::newRow("nothing answers") << QStringList {} << true;
    }
    void showsTheTrashOrSaysWhatWentWrong()
    {
        QFETCH(QStringList, taken);
        QFETCH(bool, alert);
        test::TestHome home;
        test::FakeAlertPresenter alerts;
        int asked = 0;
        ShowTrash::run([&](const QUrl& url) {
            ++asked;
            return taken.contains(url.isLocalFile() ? QStringLiteral("file") : url.toString());
        });
        QVERIFY(asked >= 1);
        QCOMPARE(alerts.shown.size(), alert ? 1 : 0);
        if (alert) {
            QCOMPARE(alerts.shown.first().message, QStringLiteral("Couldn’t show the Trash"));
            QVERIFY(alerts.shown.first().informativeText.contains(QStringLiteral("No file manager answered")));
            QVERIFY(alerts.shown.first().informativeText.contains(QStringLiteral("~/.local/share/Trash/files")));
        }
    }
};

QTEST_MAIN(TestShowTrash)
#include "tst_ShowTrash.moc"
