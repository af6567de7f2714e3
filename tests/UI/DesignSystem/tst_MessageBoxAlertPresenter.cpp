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
    // The real dialog: Return picks the first button, Escape the one titled "Cancel".
    void keysPickTheExpectedButtons_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        QTest::newRow("return") << int(Qt::Key_Return) << 0;
        QTest::newRow("escape") << int(Qt::Key_Escape) << 1;
    }
    void keysPickTheExpectedButtons()
    {
        QFETCH(int, key);
        QFETCH(int, answer);
        Alert alert;
        alert.message = QStringLiteral("Move 2 items (1 MB) to the Trash?");
        alert.buttons = {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")};
        QString seenText;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seenText = box->text();
            QCOMPARE(box->defaultButton()->text(), QStringLiteral("Move to Trash"));
            QTest::keyClick(box, Qt::Key(key));
        });
        MessageBoxAlertPresenter presenter;
        QCOMPARE(presenter.run(alert), answer);
        QCOMPARE(seenText, alert.message);
    }
};

QTEST_MAIN(TestMessageBoxAlertPresenter)
#include "tst_MessageBoxAlertPresenter.moc"
