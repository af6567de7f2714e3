// The background items page over a diagnostics engine on a fixture home:
// the user's units (their manager played by a fake on a private bus) and
// autostart entries. Also renders the page, light and dark, to the build
// folder's gallery/ for a person to look at.
#include "UI/BackgroundItems/BackgroundItemsView.h"

#include "Core/Settings.h"
#include "Diagnostics/DiagnosticsEngine.h"
#include "Diagnostics/TurnedOffBySprylo.h"
#include "DiagnosticsSources.h"
#include "FakeAlertPresenter.h"
#include "FakeClock.h"
#include "FakeSystemd.h"
#include "FixtureTree.h"
#include "Impact/ImpactLog.h"
#include "PrivateBus.h"
#include "Services/AppNavigator.h"
#include "TestHome.h"
#include "TestSettings.h"
#include "UI/BackgroundItems/BackgroundItemDelegate.h"
#include "UI/BackgroundItems/BackgroundItemsList.h"
#include "UI/BackgroundItems/BackgroundItemsModel.h"
#include "UI/BackgroundItems/LoginItemsCard.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/Components/Widgets/OutcomeBanner.h"
#include "UI/Components/Widgets/SegmentedPicker.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/Window/MainWindowContent.h"
#include "UI/Window/Sidebar.h"
#include "UI/Window/TabbedSection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QtTest>

using namespace sprylo;

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A home with three units of the user's own and two for every user, two
// login items, and a system unit.
struct Home {
    test::TestHome home;
    test::FixtureTree system; // /etc and the distribution's folders
    test::PrivateBus bus;
    test::PrivateBus systemBus;
    test::FakeSystemd systemd {bus.connect("manager")};
    test::FakeClock clock;
    std::unique_ptr<Settings> settings = test::iniSettings(home.path() + "/settings.ini");
    ImpactLog impact {std::nullopt, nullptr};
    std::unique_ptr<DiagnosticsEngine> engine;
    test::FakeAlertPresenter dialogs {0}; // "Disable"
    AutostartEntries autostart {{home.configHome() + "/autostart", {system.path("etc/xdg/autostart")}, {"GNOME"}, {}}};

    explicit Home(bool withItems = true)
    {
        systemd.setMaskFolder(home.configHome() + "/systemd/user");
        if (withItems) {
            const QByteArray service = "[Service]\nExecStart=/usr/bin/x\n[Install]\nWantedBy=default.target\n";
            for (const auto& [name, state, active, pid] :
                 QList<std::tuple<QString, QString, QString, uint32_t>> {{"syncthing.service", "enabled", "active", 3100},
                                                                         {"onedrive.service", "enabled", "active", 3200},
                                                                         {"backup.timer", "enabled", "active", 0}}) {
                home.write(".config/systemd/user/" + name, service);
                systemd.setUnit(name, {state, active, "running", pid, {}});
            }
            // Started only on other units' behalf: listed by its Description=, with no button.
            home.write(".config/systemd/user/tracker-extract.service",
                       "[Unit]\nDescription=Tracker metadata extractor\n[Service]\nExecStart=/usr/libexec/tracker-extract-3\n");
            systemd.setUnit("tracker-extract.service", {"static", "inactive", "dead", 0, {}});
            for (const QString& name : {QString("google-chrome-updater.timer"), QString("zoom-updater.timer")}) {
                system.write("etc/systemd/user/" + name, "[Timer]\nOnCalendar=daily\n[Install]\nWantedBy=timers.target\n");
                systemd.setUnit(name, {"enabled", "active", "waiting", 0, {}});
            }
            system.write("etc/systemd/system/vpn.service", service);
            home.write(".config/autostart/notes.desktop", "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes\n");
            system.write("etc/xdg/autostart/dropbox.desktop", "[Desktop Entry]\nType=Application\nName=Dropbox\nExec=dropbox\n");
            system.write("etc/xdg/autostart/element.desktop", "[Desktop Entry]\nType=Application\nName=Element\nExec=element\n");
        }
        DiagnosticsEngine::Sources sources = test::diagnosticsSources(
            std::make_shared<LaunchControl>(SystemdManager(bus.connect("client"), 3000),
                                            SystemdManager(systemBus.connect("client"), 3000),
                                            LaunchItemFolders {home.configHome() + "/systemd/user",
                                                               system.path("etc/systemd/user"),
                                                               system.path("etc/systemd/system"),
                                                               {system.path("usr/lib/systemd")}}),
            {{3100, 180 * 1024 * 1024}, {3200, 95 * 1024 * 1024}});
        sources.autostart = autostart;
        engine = std::make_unique<DiagnosticsEngine>(Services {.clock = &clock, .settings = settings.get(), .impactLog = &impact},
                                                     sources, DiagnosticsEngine::Options());
    }

    QStringList recorded() const
    {
        QStringList labels;
        for (const TurnedOffItem& item : TurnedOffBySprylo::all(*settings))
            labels << item.label;
        return labels;
    }
};

// The row of the item with this unit name, or -1.
int rowOf(BackgroundItemsList* list, const QString& label)
{
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const BackgroundItemsEntry& entry = list->model()->item(row);
        if (entry.kind == BackgroundItemsEntry::Kind::item && entry.item.label == label)
            return row;
    }
    return -1;
}

QString actionOf(BackgroundItemsView& page, const QString& label)
{
    const int row = rowOf(page.list(), label);
    return row < 0 ? QString() : BackgroundItemDelegate::actionText(page.list()->model()->item(row).item);
}

// Presses a row's control where the user would, on the painted button.
void press(BackgroundItemsView& page, const QString& label)
{
    const int row = rowOf(page.list(), label);
    QVERIFY(row >= 0);
    QVERIFY(BackgroundItemDelegate::actionIsButton(page.list()->model()->item(row).item));
    QTest::mouseClick(page.list()->listView()->viewport(), Qt::LeftButton, {}, page.list()->actionRect(row).center());
}

// The page in the main window's content, reached as the user reaches it:
// the sidebar's Apps, then the "Starts with your computer" tab.
struct Window {
    AppNavigator navigator;
    MainWindowContent content;
    explicit Window(Home& h)
        : content(navigator, *h.settings, h.clock)
    {
        content.setTabView(SectionTab::appsStartup, [&h] { return new BackgroundItemsView(*h.engine); });
        content.resize(880, 579); // the smallest window
        content.show();
        content.activateWindow();
    }
    void click(AppSection section) { QTest::mouseClick(content.sidebar()->item(section), Qt::LeftButton); }
    void openStartsWithYourComputer()
    {
        click(AppSection::apps);
        auto* tabs = qobject_cast<TabbedSection*>(content.detail());
        QVERIFY(tabs);
        const int index = int(tabs->picker()->titles().indexOf("Starts with your computer"));
        QVERIFY(index >= 0);
        QTest::mouseClick(tabs->picker(), Qt::LeftButton, {}, tabs->picker()->segmentRect(index).center());
        QVERIFY(page());
    }
    BackgroundItemsView* page() const { return content.findChild<BackgroundItemsView*>(); }
    // Tab (at least once) until `target` has the focus; false when it never does.
    bool tabTo(QWidget* target)
    {
        for (int press = 0; press < 80; ++press) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &content, Qt::Key_Tab);
            if (QApplication::focusWidget() == target)
                return true;
        }
        return false;
    }
};

void render(QWidget& page, const QString& name)
{
    for (const Appearance appearance : {Appearance(Appearance::Scheme::light), Appearance(Appearance::Scheme::dark)}) {
        Appearance::setFor(&page, appearance);
        QImage image(page.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Palette::page.resolve(appearance)); // the window's page behind it
        page.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QString dir = QStringLiteral(SPRYLO_BUILD_DIR "/gallery");
        QDir().mkpath(dir);
        QVERIFY(image.save(QStringLiteral("%1/%2-%3.png").arg(dir, name, appearance.name())));
    }
}

} // namespace

class TestBackgroundItemsPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily));
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed (Debian package dbus)");
    }

    // The page lists the user's units and autostart entries; turning one of
    // each off and on again changes exactly that one and records it.
    void listsAndTurnsOffAndOnAgain()
    {
        Home h;
        BackgroundItemsView page(*h.engine);
        page.resize(760, 1100);
        page.show();
        // At once, before the scan has even begun to publish.
        QVERIFY(page.progress());
        QTRY_VERIFY_WITH_TIMEOUT(page.list(), 60'000);
        QVERIFY(page.legend()->isVisible());
        QCOMPARE(page.runningLegend()->text(), QString("Running · 2"));
        QVERIFY(rowOf(page.list(), "syncthing.service") >= 0 && rowOf(page.list(), "zoom-updater.timer") >= 0
                && rowOf(page.list(), "vpn.service") >= 0);
        const int tracker = rowOf(page.list(), "tracker-extract.service");
        QCOMPARE(page.list()->model()->index(tracker).data().toString(), QString("Tracker metadata extractor"));
        QCOMPARE(actionOf(page, "tracker-extract.service"), QString("Started by other units"));
        QTRY_COMPARE_WITH_TIMEOUT(page.loginItemsCard()->state(), LoginItemsCard::State::read, 30'000);
        QCOMPARE(page.loginItemsCard()->chips().size(), 3);
        QCOMPARE(page.loginItemsCard()->summaryLabel()->text(), QString("3 apps open at login. Turn off any you don’t need."));
        render(page, "background-items");

        // Declined: asked once, and the engine is never told.
        h.dialogs.answer = 1;
        press(page, "syncthing.service");
        QCOMPARE(h.dialogs.shown.size(), 1);
        QCOMPARE(h.dialogs.shown.first().message, QString("Disable syncthing.service?"));
        QCOMPARE(h.dialogs.shown.first().buttons, (QStringList {"Disable", "Cancel"}));
        QVERIFY(!h.engine->isApplyingRemedy());
        h.dialogs.answer = 0;

        // A unit off: confirmed, turned off, recorded, shown with Enable.
        const test::FakeSystemd::Unit before = h.systemd.unit("onedrive.service");
        press(page, "syncthing.service");
        QTRY_VERIFY_WITH_TIMEOUT(page.outcomeBanner(), 60'000);
        QTRY_COMPARE_WITH_TIMEOUT(actionOf(page, "syncthing.service"), QString("Enable"), 60'000);
        QCOMPARE(page.outcomeBanner()->messageLabel()->text(), QString("Disabled syncthing.service. It will not start at login."));
        QCOMPARE(h.systemd.unit("syncthing.service").fileState, QString("disabled"));
        QCOMPARE(h.systemd.unit("onedrive.service").fileState, before.fileState);
        QCOMPARE(h.recorded(), QStringList {"syncthing.service"});
        QCOMPARE(page.runningLegend()->text(), QString("Running · 1"));

        press(page, "syncthing.service");
        QTRY_COMPARE_WITH_TIMEOUT(actionOf(page, "syncthing.service"), QString("Disable"), 60'000);
        QCOMPARE(page.outcomeBanner()->messageLabel()->text(), QString("Re-enabled syncthing.service."));
        QCOMPARE(h.systemd.unit("syncthing.service").fileState, QString("enabled"));
        QVERIFY(h.recorded().isEmpty());

        // A login item off and on again: only the user's own folder changes.
        const QString systemEntry = h.system.path("etc/xdg/autostart/dropbox.desktop");
        const QByteArray systemBefore = contents(systemEntry);
        LoginItemsCard* card = page.loginItemsCard();
        QCOMPARE(card->entries().at(0).name, QString("Dropbox"));
        static_cast<QAbstractButton*>(card->chipSwitch(0))->click();
        QTRY_VERIFY_WITH_TIMEOUT(card->state() == LoginItemsCard::State::read && !card->entries().at(0).startsAtLogin, 60'000);
        QVERIFY(card->entries().at(1).startsAtLogin && card->entries().at(2).startsAtLogin);
        QCOMPARE(card->summaryLabel()->text(), QString("2 apps open at login. Turn off any you don’t need."));
        QCOMPARE(page.outcomeBanner()->messageLabel()->text(), QString("Disabled Dropbox. It will not open at login."));
        QCOMPARE(h.recorded(), QStringList {"dropbox.desktop"});
        QCOMPARE(contents(systemEntry), systemBefore);
        render(page, "background-items-after-turning-off");

        static_cast<QAbstractButton*>(card->chipSwitch(0))->click();
        QTRY_VERIFY_WITH_TIMEOUT(card->state() == LoginItemsCard::State::read && card->entries().at(0).startsAtLogin, 60'000);
        QVERIFY(!QFile::exists(h.home.configHome() + "/autostart/dropbox.desktop"));
        QVERIFY(h.recorded().isEmpty());

        // Dismissing the banner clears the engine's outcome.
        page.outcomeBanner()->dismissButton()->click();
        QVERIFY(!h.engine->lastRemedyOutcome());
        QVERIFY(!page.outcomeBanner());

        // A success leaves by itself after a few seconds on screen.
        static_cast<QAbstractButton*>(card->chipSwitch(0))->click();
        QTRY_VERIFY_WITH_TIMEOUT(page.outcomeBanner(), 60'000);
        QCOMPARE(page.outcomeBanner()->messageLabel()->text(), QString("Disabled Dropbox. It will not open at login."));
        QTRY_VERIFY(page.outcomeBanner()->leaveTimer()->isActive());
        page.outcomeBanner()->leaveTimer()->setInterval(10);
        QTRY_VERIFY(!page.outcomeBanner());
        QVERIFY(!h.engine->lastRemedyOutcome());
    }

    // The login items are read again each time the page comes back and on
    // Rescan: an entry added meanwhile shows.
    void loginItemsReadAgainInTheWindow()
    {
        Home h;
        Window w(h);
        QVERIFY(QTest::qWaitForWindowActive(&w.content));
        w.openStartsWithYourComputer();
        BackgroundItemsView* page = w.page();
        LoginItemsCard* card = page->loginItemsCard();
        QTRY_COMPARE_WITH_TIMEOUT(card->summaryLabel()->text(), QString("3 apps open at login. Turn off any you don’t need."),
                                  30'000);

        h.home.write(".config/autostart/syncthing-gtk.desktop",
                     "[Desktop Entry]\nType=Application\nName=Syncthing GTK\nExec=syncthing-gtk --minimized\n");
        w.click(AppSection::home);
        QVERIFY(!card->isVisible());
        w.click(AppSection::apps); // the same page, on its tab
        QCOMPARE(w.page(), page);
        QVERIFY(card->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(card->summaryLabel()->text(), QString("4 apps open at login. Turn off any you don’t need."),
                                  30'000);

        h.home.write(".config/autostart/flameshot.desktop", "[Desktop Entry]\nType=Application\nName=Flameshot\nExec=flameshot\n");
        QTRY_VERIFY_WITH_TIMEOUT(!h.engine->isScanning(), 60'000); // a press while it scans does nothing
        QTest::mouseClick(page->rescanButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(card->summaryLabel()->text(), QString("5 apps open at login. Turn off any you don’t need."),
                                  30'000);
        QTRY_VERIFY_WITH_TIMEOUT(!h.engine->isScanning(), 60'000);
    }

    // By keyboard: Space turns a login item off and Space turns it on again.
    // The card is built anew after each change; the focus stays on that
    // item's switch, and the ring is drawn there and nowhere else.
    void aLoginItemsSwitchKeepsTheKeyboard()
    {
        Home h;
        Window w(h);
        QVERIFY(QTest::qWaitForWindowActive(&w.content));
        w.openStartsWithYourComputer();
        LoginItemsCard* card = w.page()->loginItemsCard();
        QTRY_VERIFY_WITH_TIMEOUT(card->state() == LoginItemsCard::State::read && card->chips().size() == 3, 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(!h.engine->isScanning(), 60'000); // the page's own first scan, done
        QCOMPARE(card->entries().at(0).name, QString("Dropbox"));
        QVERIFY(w.tabTo(card->chipSwitch(0)));
        auto* ring = w.content.findChild<FocusRing*>();
        QVERIFY(ring);
        const auto ringIsOn = [&](QWidget* target) {
            const QRect control(target->mapTo(&w.content, QPoint(0, 0)), target->size());
            return ring->isVisible() && ring->target() == target && ring->geometry().contains(control);
        };
        QVERIFY(ringIsOn(card->chipSwitch(0)));

        const QString copy = h.home.configHome() + "/autostart/dropbox.desktop";
        for (const bool on : {false, true}) {
            QPointer<QAbstractButton> pressed = card->chipSwitch(0);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QTRY_VERIFY_WITH_TIMEOUT(card->entries().at(0).startsAtLogin == on && !pressed, 60'000); // read again, rebuilt
            QCOMPARE(QFile::exists(copy), !on);
            QCOMPARE(QApplication::focusWidget(), card->chipSwitch(0));
            QCOMPARE(card->chipSwitch(0)->isChecked(), on);
            QVERIFY(ringIsOn(card->chipSwitch(0)));
        }
        QCOMPARE(h.engine->lastRemedyOutcome()->message, QString("Re-enabled Dropbox."));
        render(w.content, "login-items-switch-focused");
    }

    // The user's manager does not answer: the units are listed, but each of
    // the user's says that systemd couldn't be asked, with no button to press.
    // The system unit keeps its own state.
    void unitsOfASilentManagerOfferNothing()
    {
        Home h;
        h.systemd.refuse(QStringLiteral("ListUnitFiles"));
        BackgroundItemsView page(*h.engine);
        page.resize(760, 900);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(page.list(), 60'000);
        for (const char* label : {"syncthing.service", "backup.timer", "zoom-updater.timer"}) {
            QCOMPARE(actionOf(page, label), QString("Couldn’t ask systemd"));
            QVERIFY(!BackgroundItemDelegate::actionIsButton(page.list()->model()->item(rowOf(page.list(), label)).item));
        }
        QCOMPARE(actionOf(page, "vpn.service"), QString("Needs admin"));
        QCOMPARE(page.runningLegend()->text(), QString("Running · not known"));
        render(page, "background-items-silent-manager");
    }

    // "None" is said only when systemd answered; when the user's manager
    // can't be reached the page says so and how to try again.
    void nothingToList_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("title");
        QTest::newRow("systemd answers") << true << "No background services you or your applications added";
        QTest::newRow("systemd unreachable") << false << "Couldn’t ask systemd about background services";
    }
    void nothingToList()
    {
        QFETCH(bool, reachable);
        QFETCH(QString, title);
        Home h(false);
        if (!reachable)
            h.systemd.refuse(QStringLiteral("ListUnitFiles"));
        BackgroundItemsView page(*h.engine);
        page.resize(760, 700);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(page.emptyState(), 60'000);
        QStringList texts;
        for (const QLabel* label : page.emptyState()->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY2(texts.contains(title), qPrintable(texts.join(QLatin1Char('|'))));
        QCOMPARE(texts.join(QLatin1Char(' ')).contains(QStringLiteral("Rescan")), !reachable);
        QVERIFY(!page.list());
        QVERIFY(!page.legend()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(page.loginItemsCard()->summaryLabel()->text(), QString("Nothing opens at login."), 30'000);
        // Coming back to the page does not scan again.
        page.hide();
        page.show();
        QVERIFY(!h.engine->isScanning());
        render(page, reachable ? "background-items-empty" : "background-items-unreachable");
    }
};

QTEST_MAIN(TestBackgroundItemsPage)
#include "tst_BackgroundItemsPage.moc"
