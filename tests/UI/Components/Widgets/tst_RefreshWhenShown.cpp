#include "UI/Components/Widgets/RefreshWhenShown.h"

#include <QStackedWidget>
#include <QtTest>

using namespace sprylo;

class TestRefreshWhenShown : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A page of a window refreshes at once while shown; while another page
    // is shown or the window is closed, asks wait, and however many came,
    // the page refreshes once when it shows again.
    void aPageOutOfSightRefreshesOnceWhenItShows()
    {
        QStackedWidget window;
        auto* page = new QWidget;
        auto* other = new QWidget;
        window.addWidget(page);
        window.addWidget(other);
        int refreshes = 0;
        auto* whenShown = new RefreshWhenShown(page, [&refreshes] { ++refreshes; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        whenShown->request();
        QCOMPARE(refreshes, 1);

        window.setCurrentWidget(other);
        whenShown->request();
        whenShown->request();
        QCOMPARE(refreshes, 1);
        window.setCurrentWidget(page);
        QCOMPARE(refreshes, 2);

        window.hide();
        whenShown->request();
        QCOMPARE(refreshes, 2);
        window.show();
        QCOMPARE(refreshes, 3);
        window.hide();
        window.show(); // nothing asked meanwhile: nothing to do
        QCOMPARE(refreshes, 3);
    }

    // A page standing alone, as a view is built on its own, refreshes at once.
    void aPageOnItsOwnRefreshesAtOnce()
    {
        QWidget page;
        int refreshes = 0;
        auto* whenShown = new RefreshWhenShown(&page, [&refreshes] { ++refreshes; });
        whenShown->request();
        QCOMPARE(refreshes, 1);
    }
};

QTEST_MAIN(TestRefreshWhenShown)
#include "tst_RefreshWhenShown.moc"
