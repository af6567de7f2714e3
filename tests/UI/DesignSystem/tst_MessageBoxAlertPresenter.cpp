#include "UI/DesignSystem/MessageBoxAlertPresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace sprylo;

class TestMessageBoxAlertPresenter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The real dialog: Return picks the default button (the first unless a
    // dangerous question makes it Cancel), Escape the one titled "Cancel".
    void keysPickTheExpectedButtons_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("returnCancels");
        QTest::addColumn<int>("answer");
        QTest::newRow("return") << int(Qt::Key_Return) << false << 0;
        QTest::newRow("escape") << int(Qt::Key_Escape) << false << 1;
        QTest::newRow("return on a dangerous question") << int(Qt::Key_Return) << true << 1;
    }
    void keysPickTheExpectedButtons()
    {
        QFETCH(int, key);
        QFETCH(bool, returnCancels);
        QFETCH(int, answer);
        Alert alert;
        alert.message = QStringLiteral("Move 2 items (1 MB) to the Trash?");
        alert.buttons = {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")};
        if (returnCancels) {
            alert.defaultButton = 1;
            alert.destructiveButton = 0;
        }
        QString seenText;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seenText = box->text();
            QCOMPARE(box->defaultButton()->text(), alert.buttons.at(alert.defaultButton));
            QTest::keyClick(box, Qt::Key(key));
        });
        MessageBoxAlertPresenter presenter;
        QCOMPARE(presenter.run(alert), answer);
        QCOMPARE(seenText, alert.message);
    }
};

QTEST_MAIN(TestMessageBoxAlertPresenter)
#include "tst_MessageBoxAlertPresenter.moc"
