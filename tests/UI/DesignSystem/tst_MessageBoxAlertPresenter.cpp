/*
 * Opens the presenter's real modal dialog and answers it from within. run() doesn't return until
 * the dialog is closed, so each test first queues a zero timer, whose lambda runs inside the
 * dialog's own event loop. The lambda finds the box, notes what it shows in local variables and
 * closes it by key or by call. The notes are compared once run() has returned.
 */
#include "UI/DesignSystem/MessageBoxAlertPresenter.h"

#include "DrawnText.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace sprylo;

class TestMessageBoxAlertPresenter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The real dialog opens with the focus on "Cancel": Return answers Cancel
    // until the user takes the focus to the other button, and Escape is
    // Cancel's wherever the focus is.
    void keysPickTheExpectedButtons_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("returnCancels");
        // The answer is an index into alert.buttons: 0 is "Move to Trash", 1 is "Cancel".
        QTest::addColumn<int>("answer");
        QTest::newRow("return") << QList<int> {Qt::Key_Return} << false << 1;
        QTest::newRow("tab, return") << QList<int> {Qt::Key_Tab, Qt::Key_Return} << false << 0;
        QTest::newRow("escape") << QList<int> {Qt::Key_Escape} << false << 1;
        QTest::newRow("tab, escape") << QList<int> {Qt::Key_Tab, Qt::Key_Escape} << false << 1;
        QTest::newRow("return on a dangerous question") << QList<int> {Qt::Key_Return} << true << 1;
    }
    void keysPickTheExpectedButtons()
    {
        QFETCH(QList<int>, keys);
        QFETCH(bool, returnCancels);
        QFETCH(int, answer);
        Alert alert;
        alert.message = QStringLiteral("Move 2 items (1 MB) to the Trash?");
        alert.buttons = {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")};
        // Makes Cancel the default button too. In the other rows the alert keeps its own default,
        // and the focus must start on Cancel all the same.
        if (returnCancels) {
            alert.defaultButton = 1;
            alert.destructiveButton = 0;
        }
        QString seenText;
        QString focusedFirst;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            // Key presses go to the focus widget, which is only dependable once the window is
            // active.
            QVERIFY(QTest::qWaitForWindowActive(box));
            seenText = box->text();
            QCOMPARE(box->defaultButton()->text(), alert.buttons.at(alert.defaultButton));
            if (auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget()))
                focusedFirst = focused->text();
            // The focus widget is looked up anew for each key, because Tab moves it.
            for (const int key : keys)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        });
        MessageBoxAlertPresenter presenter;
        QCOMPARE(presenter.run(alert), answer);
        QCOMPARE(seenText, alert.message);
        QCOMPARE(focusedFirst, QStringLiteral("Cancel"));
    }

    // A name that looks like markup shows as it is written, in the question
    // and in its informative text alike.
    void namesShowAsWritten()
    {
        Alert alert;
        // Read as rich text, the tags would vanish and "&amp;" would turn into "&", so the search
        // for the original string would fail.
        alert.message = QStringLiteral("Move “<b>x</b> &amp; y.txt” (1 MB) to the Trash?");
        alert.informativeText = QStringLiteral("From ~/<i>odd</i>. You can put it back.");
        alert.buttons = {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")};
        QString drawn;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            QVERIFY(QTest::qWaitForWindowExposed(box));
            // box->text() would return the string as set, however it is displayed, so the check
            // uses the drawn text. The separator keeps a match from running across two pieces.
            drawn = test::DrawnText::of(box).join(QLatin1Char('|'));
            // Closes the dialog so that run() can return; the answer doesn't matter here.
            box->reject();
        });
        MessageBoxAlertPresenter presenter;
        presenter.run(alert);
        QVERIFY2(drawn.contains(alert.message), qPrintable(drawn));
        QVERIFY2(drawn.contains(alert.informativeText), qPrintable(drawn));
    }
};

QTEST_MAIN(TestMessageBoxAlertPresenter)
#include "tst_MessageBoxAlertPresenter.moc"
