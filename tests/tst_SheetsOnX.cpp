// A sheet and a question closed by keys in the real window, on an X server
// of its own with no window manager to hand the keyboard back: the window
// they were opened over is active again, its focus on the control that
// opened them with the ring round it, so the next key acts where the user
// can see it.
#include "TabWalk.h"
#include "UI/Apps/AppListModel.h"
#include "UI/Apps/AppsView.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/Window/MainWindowContent.h"

#include "AppFixtures.h"
#include "FakeClock.h"
#include "PrivateXServer.h"
#include "TestHome.h"
#include "WindowContext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace sprylo;

namespace {

using test::tabUntil;

// The ring is drawn round `control`, which has the focus.
bool ringedFocus(const FocusRing* ring, const QWidget* control)
{
    return QApplication::focusWidget() == control && ring->isVisible() && ring->target() == control;
}

} // namespace

class TestSheetsOnX : public QObject {
    Q_OBJECT
    test::TestHome m_home;
    test::FakeClock m_clock;
    QByteArray m_dataDirs;

private Q_SLOTS:
    void initTestCase()
    {
        if (!test::PrivateXServer::isRunning())
            QSKIP("xvfb-run or Xvfb is not installed: no private X server to test on");
        qunsetenv("WAYLAND_DISPLAY");
        Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily));
        // Two applications in the home and the data one left behind.
        m_dataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", (m_home.path() + "/no-system-share").toUtf8());
        const QString h = m_home.path();
        const QString entries = m_home.dataHome() + QStringLiteral("/applications");
        for (const QString& name : {QStringLiteral("alpha"), QStringLiteral("beta")}) {
            test::AppFixtures::file(h + "/.local/opt/" + name + "/" + name, 64 * 1024);
            QString title = name;
            title[0] = title[0].toUpper();
            test::AppFixtures::desktopEntry(entries, name, title, h + "/.local/opt/" + name + "/" + name);
        }
        test::AppFixtures::file(h + QStringLiteral("/.var/app/org.gone.Player/data/library"), 1'500'000);
    }
    void cleanupTestCase() { qputenv("XDG_DATA_DIRS", m_dataDirs); }

    void closingHandsTheWindowTheKeyboardBack_data()
    {
        QTest::addColumn<SectionTab>("tab");
        QTest::newRow("uninstall sheet") << SectionTab::appsInstalled;
        QTest::newRow("move to trash question") << SectionTab::appsLeftBehind;
    }
    void closingHandsTheWindowTheKeyboardBack()
    {
        QFETCH(SectionTab, tab);
        test::ProgramWindow program(m_clock, m_home.path(), QStringLiteral("sheets.ini"));
        program.withPreferences().setLogPressureHistory(false);
        QMainWindow* window = program.open({"--open-window", stringValue(tab)});
        // No window manager: the window gets the keyboard as a click gives it.
        QVERIFY(program.active());
        auto* content = qobject_cast<MainWindowContent*>(window->centralWidget());
        QVERIFY(content);
        auto* ring = content->findChild<FocusRing*>();
        QVERIFY(ring);
        AppsView* view = nullptr;
        const auto shown = [&] {
            for (AppsView* candidate : content->findChildren<AppsView*>())
                if (candidate->isVisible())
                    view = candidate;
            return view != nullptr;
        };
        QTRY_VERIFY(shown());

        if (tab == SectionTab::appsInstalled) {
            QTRY_COMPARE_WITH_TIMEOUT(view->appModel()->rowCount(), 2, 60000);
            RowListView* list = view->appList();
            QVERIFY(tabUntil([list](QWidget* w) { return w == list; }));
            QVERIFY(ringedFocus(ring, list));
            // Return opens the sheet on the ringed row; Return there presses
            // Cancel, where it opens.
            for (int round = 0; round < 2; ++round) {
                QTest::keyClick(list, Qt::Key_Return);
                QTRY_VERIFY(view->sheet() && view->sheet()->isVisible());
                QPointer<QDialog> sheet = view->sheet();
                if (QApplication::activeWindow() != sheet)
                    sheet->activateWindow();
                QTRY_COMPARE(QApplication::activeWindow(), sheet.data());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                QTRY_VERIFY(!sheet);
                QTRY_COMPARE(QApplication::activeWindow(), window);
                QTRY_VERIFY(ringedFocus(ring, list));
            }
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(view->orphanModel()->rowCount(), 1, 60000);
            RowListView* orphans = view->orphanList();
            QVERIFY(tabUntil([orphans](QWidget* w) { return w == orphans; }));
            QTest::keyClick(orphans, Qt::Key_Space);
            QTRY_VERIFY(view->leftoverBar()->isVisible());
            QVERIFY(tabUntil([](QWidget* w) {
                auto* button = qobject_cast<QAbstractButton*>(w);
                return button && button->text() == QStringLiteral("Move to Trash");
            }));
            QWidget* move = QApplication::focusWidget();
            QVERIFY(ringedFocus(ring, move));
            // The question opens on Cancel; Return presses it.
            bool answered = false;
            QTimer::singleShot(0, [&answered] {
                QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
                QPointer<QWidget> box = QApplication::activeModalWidget();
                QTRY_COMPARE(QApplication::activeWindow(), box.data());
                auto* cancel = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
                answered = cancel && cancel->text() == QStringLiteral("Cancel");
                if (answered)
                    QTest::keyClick(cancel, Qt::Key_Return);
                else if (box)
                    static_cast<QMessageBox*>(box.data())->reject(); // never left open
            });
            QTest::keyClick(move, Qt::Key_Return);
            QVERIFY(answered);
            QTRY_COMPARE(QApplication::activeWindow(), window);
            QTRY_VERIFY(ringedFocus(ring, move));
            QVERIFY(QFile::exists(m_home.path() + QStringLiteral("/.var/app/org.gone.Player/data/library")));
        }
    }
};

int main(int argc, char** argv)
{
    test::PrivateXServer::reexecUnder(argc, argv, "1280x800x24");
    QApplication app(argc, argv);
    TestSheetsOnX test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SheetsOnX.moc"
