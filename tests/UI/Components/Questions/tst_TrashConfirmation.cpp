/*
 * Checks what the user is asked before items go to the Trash, for both forms of
 * TrashConfirmation::confirm: a count with a total size, and a single path with an optional cloud
 * name. No dialog opens, because a FakeAlertPresenter created ahead of the calls answers with a
 * button index and keeps the alerts it was given in shown. The tests therefore look at two things,
 * the bool that confirm returns and the last recorded alert.
 */
#include "UI/Components/Questions/TrashConfirmation.h"

#include "FakeAlertPresenter.h"
#include "TestHome.h"

#include <QtTest>

#include <limits>

using namespace sprylo;
using sprylo::test::FakeAlertPresenter;

class TestTrashConfirmation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countForm_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("informative");
        // The singular changes both texts: "item" in the message and "it" in the informative text.
        // The other rows use the plural.
        QTest::newRow("one") << 1 << "Move 1 item (2.5 MB) to the Trash?"
                             << "You can put it back from the Trash in your file manager until you empty it.";
        QTest::newRow("two") << 2 << "Move 2 items (2.5 MB) to the Trash?"
                             << "You can put them back from the Trash in your file manager until you empty it.";
        // Zero takes the plural, and confirm still asks instead of returning early.
        QTest::newRow("none") << 0 << "Move 0 items (2.5 MB) to the Trash?"
                              << "You can put them back from the Trash in your file manager until you empty it.";
        // The count is written as plain digits, 12345 and not 12,345.
        QTest::newRow("no grouping") << 12345 << "Move 12345 items (2.5 MB) to the Trash?"
                                     << "You can put them back from the Trash in your file manager until you empty it.";
    }
    void countForm()
    {
        QFETCH(int, count);
        QFETCH(QString, message);
        QFETCH(QString, informative);
        FakeAlertPresenter presenter(0);
        // Sizes use decimal units, so 2'500'000 bytes read as 2.5 MB. The presenter's answer 0 is
        // the index of "Move to Trash", which makes confirm return true.
        QVERIFY(TrashConfirmation::confirm(count, 2'500'000));
        const Alert& alert = presenter.shown.constLast();
        QCOMPARE(alert.message, message);
        QCOMPARE(alert.informativeText, informative); // no trailing empty line without a note
        QCOMPARE(alert.style, Alert::Style::informational);
        QCOMPARE(alert.buttons, (QStringList {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")}));
    }

    void onlyTheFirstButtonGoesAhead()
    {
        FakeAlertPresenter presenter(1); // Cancel
        QVERIFY(!TrashConfirmation::confirm(3, 10));
        presenter.answer = -1; // Escape or another ending
        QVERIFY(!TrashConfirmation::confirm(3, 10));
        presenter.answer = 0;
        QVERIFY(TrashConfirmation::confirm(3, 10));
    }

    void noteAndHugeCount()
    {
        FakeAlertPresenter presenter(0);
        // 2^64 - 1 does not fit a signed 64-bit size and would turn into -1 if it were simply
        // cast.
        TrashConfirmation::confirm(2, std::numeric_limits<uint64_t>::max(), QStringLiteral("Hidden names are included."));
        // Taken as a copy, unlike the reference in countForm: the next confirm appends to shown,
        // which may move its elements and leave a reference dangling.
        const Alert alert = presenter.shown.constLast();
        QVERIFY(alert.informativeText.endsWith(QStringLiteral("until you empty it.\n\nHidden names are included.")));
        TrashConfirmation::confirm(2, uint64_t(std::numeric_limits<int64_t>::max()));
        QCOMPARE(presenter.shown.constLast().message, alert.message); // shown as the largest signed value
    }

    void singleItemForm()
    {
        test::TestHome home;
        FakeAlertPresenter presenter(0);
        // The folder is shortened to ~/Movies because it lies under the test home. Without a cloud
        // name the alert stays informational and has no second paragraph.
        QVERIFY(TrashConfirmation::confirm(home.path() + QStringLiteral("/Movies/Trip.mov"), 1'200'000'000, std::nullopt));
        Alert alert = presenter.shown.constLast();
        QCOMPARE(alert.message, QStringLiteral("Move “Trip.mov” (1.2 GB) to the Trash?"));
        QCOMPARE(alert.informativeText,
                 QStringLiteral("From ~/Movies. You can put it back from the Trash in your file manager until you empty it."));
        QCOMPARE(alert.style, Alert::Style::informational);

        // In a cloud drive: a warning, the cloud paragraph before the note.
        TrashConfirmation::confirm(home.path() + QStringLiteral("/Nextcloud/Report.pdf"), 5000, QStringLiteral("Nextcloud"),
                                   QStringLiteral("Some names are hidden."));
        alert = presenter.shown.constLast();
        QCOMPARE(alert.style, Alert::Style::warning);
        QCOMPARE(alert.informativeText,
                 QStringLiteral("From ~/Nextcloud. You can put it back from the Trash in your file manager until you "
                                "empty it.\n\nIt’s in Nextcloud, so it’s removed from your other devices too.\n\n"
                                "Some names are hidden."));

        // A path outside the home keeps its full folder, and a size of zero is written as "0 KB".
        TrashConfirmation::confirm(QStringLiteral("/srv/data/a.bin"), 0, std::nullopt);
        QVERIFY(presenter.shown.constLast().informativeText.startsWith(QStringLiteral("From /srv/data. ")));
        QCOMPARE(presenter.shown.constLast().message, QStringLiteral("Move “a.bin” (0 KB) to the Trash?"));
    }
};

QTEST_MAIN(TestTrashConfirmation)
#include "tst_TrashConfirmation.moc"
