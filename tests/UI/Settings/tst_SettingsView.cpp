// The Settings page in a temporary home: each control writes its setting,
// opening at login writes an autostart entry the desktop's own tools accept
// and start, the groups that show, the alert options' warning and the
// network disclosure, the column's width, and images in light and dark.
#include "UI/Settings/SettingsView.h"

#include "Impact/ImpactLog.h"
#include "RecordingNotificationCenter.h"
#include "ScreenImages.h"
#include "Services/AppUpdater.h"
#include "Services/LoginItem.h"
#include "Services/Preferences.h"
#include "TestHome.h"
#include "TestSettings.h"
#include "ToolRun.h"
#include "UI/Components/Widgets/FoldedText.h"
#include "UI/Components/Widgets/ImpactStrip.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/Settings/NetworkDisclosure.h"
#include "UI/Settings/NotificationOptions.h"
#include "UI/Window/MainWindowController.h"

#include "CutLabels.h"
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QtTest>

using namespace sprylo;

namespace {

// Everything the page is given, over one settings store of the test's own.
struct Page {
    // Declared first because the preferences and the updater are built from it. Members are
    // constructed in this order and destroyed in reverse, so the store outlives both.
    std::unique_ptr<Settings> settings;
    Preferences preferences;
    // The addresses the updater asked for, recorded instead of fetched, so a check in these tests
    // sends nothing over the network.
    QList<QUrl> fetched;
    AppUpdater updater;
    ImpactLog impact {std::nullopt, nullptr, QDateTime::currentDateTimeUtc()};
    test::RecordingNotificationCenter notifications;
    bool homeAccess = true;
    // Stands in for the desktop's own state: the page reads it through opensAtLogin and changes it
    // through setOpensAtLogin.
    bool autostartOn = false;
    QList<bool> autostartAsked;
    // Set to false, it plays a desktop that refuses: the page asks for on and is told off.
    std::optional<bool> autostartAnswer; // absent: as asked
    QStringList revealed;
    int reports = 0;
    int grants = 0;
    // Declared last so it is destroyed first, while the preferences, updater and callbacks' data
    // it was given still exist.
    std::unique_ptr<SettingsView> view;

    // The fetch function keeps a pointer to this object, so a Page must not be moved; page() hands
    // it out on the heap for that reason. It records the address and never calls the answer
    // function, so a check once started stays running.
    explicit Page(const QString& file)
        : settings(test::iniSettings(file))
        , preferences(*settings)
        , updater(
              *settings, [this](const QUrl& url, auto) { fetched << url; }, QStringLiteral("1.4.0"))
    {
    }

    // Builds callbacks that read and write this object's fields, so a test can change a field
    // later and the page sees it on its next call. A test may replace some of them before passing
    // the result to make().
    SettingsView::Sources sources()
    {
        SettingsView::Sources e;
        e.opensAtLogin = [this] { return autostartOn; };
        e.setOpensAtLogin = [this](bool on) {
            autostartAsked << on;
            // The answer, if set, wins over the request: asked for true with an answer of false,
            // both the stored state and the returned value are false.
            autostartOn = autostartAnswer.value_or(on);
            return autostartOn;
        };
        e.homeAccess = [this] { return homeAccess; };
        e.grantHomeAccess = [this] { ++grants; };
        e.sendReport = [this] { ++reports; };
        e.reveal = [this](const QString& path) { revealed << path; };
        e.notifications = &notifications;
        e.version = QStringLiteral("1.4.0");
        return e;
    }

    // Replaces an earlier view of this page and shows the new one at once, which matters to checks
    // that depend on visibility. Settings or preferences a test wants in place from the start must
    // be written before this call.
    SettingsView& make(SettingsView::Sources e)
    {
        view = std::make_unique<SettingsView>(preferences, updater, impact,
                                              QStringLiteral("/home/ana/.local/share/Sprylo/pressure-log.jsonl"), e);
        view->resize(900, 700);
        view->show();
        return *view;
    }
    SettingsView& make() { return make(sources()); }
};

// Reads the store itself and not Preferences, so a test can tell that a control really wrote its
// setting. Booleans come back as the words true and false.
QString stored(const Settings& settings, SettingKey key)
{
    return settings.value(key).toString();
}

// One line per connection, as host and time joined by a bar, so a whole disclosure can be compared
// at once and a test can split the parts again.
QStringList connectionTexts(const NetworkDisclosure& d)
{
    QStringList texts;
    for (const auto& c : d.connections())
        texts << c.host + QStringLiteral(" | ") + c.when;
    return texts;
}

} // namespace

class TestSettingsView : public QObject {
    Q_OBJECT
    test::TestHome m_home;
    // Numbers the settings files so that no two pages share one, even within a single test.
    int m_run = 0;

    // The counter is raised before use, so the files are settings-1.ini, settings-2.ini and so on.
    // Each page starts from an empty store and therefore from the defaults, which the tests depend
    // on.
    std::unique_ptr<Page> page()
    {
        return std::make_unique<Page>(m_home.path() + QStringLiteral("/settings-%1.ini").arg(++m_run));
    }

private Q_SLOTS:
    // Label widths and saved images depend on the font, so it is fixed before the first test.
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    // The privacy texts are whole at a narrow and a wide page, with every
    // connection shown and the reason opened: no label is shorter than its text.
    void privacyTextsAreWholeAtEveryWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 690;
        QTest::newRow("wide") << 1320;
    }
    void privacyTextsAreWholeAtEveryWidth()
    {
        QFETCH(int, width);
        auto p = page();
        SettingsView& view = p->make();
        view.resize(width, 900);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Opens both folded parts by their link text. The buttons are searched again for each
        // text, so ones that appear after the first click are found too, and hidden ones are
        // skipped.
        for (const char* link : {"Show every connection", "Read why"})
            for (QAbstractButton* button : view.findChildren<QAbstractButton*>())
                if (button->isVisible() && button->text() == QLatin1String(link))
                    QTest::mouseClick(button, Qt::LeftButton);
        // Wrapped labels get their height from their width, and nested layouts pass such changes
        // on step by step, so the page is given several rounds of events before it is measured.
        for (int pass = 0; pass < 6; ++pass) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
        // Yields the labels that do not show their whole text; the failure message lists them one
        // per line.
        const QStringList cut = test::cutLabels(&view);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    void eachControlWritesItsSetting()
    {
        auto p = page();
        SettingsView& view = p->make();
        QCOMPARE(view.readoutPicker()->currentText(), QStringLiteral("Memory pressure"));
        const int used = view.readoutPicker()->findText(QStringLiteral("Memory used"));
        view.readoutPicker()->setCurrentIndex(used);
        // Qt sends activated() only when a person picks an entry, not for setCurrentIndex(), so
        // the test sends it by hand to act as the user.
        Q_EMIT view.readoutPicker()->activated(used);
        QCOMPARE(stored(*p->settings, SettingKey::menuBarReadout), QStringLiteral("memoryUsed"));
        // The raw value above and the value read through Preferences must agree, which also covers
        // turning the stored word back into the enum.
        QCOMPARE(p->preferences.menuBarReadout(), MenuBarReadout::memoryUsed);

        // The log is on by default, so the first click turns it off and the second turns it on
        // again.
        view.pressureLogBox()->click();
        QCOMPARE(stored(*p->settings, SettingKey::logPressureHistory), QStringLiteral("false"));
        QVERIFY(view.showLogButton()->isHidden()); // no log to show while none is kept
        view.pressureLogBox()->click();
        QVERIFY(!view.showLogButton()->isHidden());
        static_cast<QAbstractButton*>(view.showLogButton())->click();
        QCOMPARE(p->revealed, QStringList({"/home/ana/.local/share/Sprylo/pressure-log.jsonl"}));

        NotificationOptions* alerts = view.notificationOptions();
        // The memory alert starts on and the weekly note off, so one click on each stores false
        // for the first and true for the second.
        alerts->memoryBox()->click();
        alerts->weeklyBox()->click();
        QCOMPARE(stored(*p->settings, SettingKey::notifyOnCriticalPressure), QStringLiteral("false"));
        // The disk alert followed the memory alert until then; now it keeps its own value.
        QCOMPARE(stored(*p->settings, SettingKey::notifyOnLowDisk), QStringLiteral("true"));
        QCOMPARE(stored(*p->settings, SettingKey::weeklyNote), QStringLiteral("true"));

        view.automaticChecksBox()->click();
        QCOMPARE(stored(*p->settings, SettingKey::automaticallyChecksForUpdates), QStringLiteral("false"));

        static_cast<QAbstractButton*>(view.sendReportButton())->click();
        QCOMPARE(p->reports, 1);

        // A change made elsewhere shows at once.
        p->preferences.setMenuBarReadout(MenuBarReadout::none);
        QCOMPARE(view.readoutPicker()->currentText(), QStringLiteral("Gauge only"));
    }

    // The box must end on what the setter returns, not on what was clicked.
    void openingAtLoginEndsOnWhatTheDesktopReports()
    {
        auto p = page();
        p->autostartAnswer = false; // the entry cannot be written
        SettingsView& view = p->make();
        QCOMPARE(view.openAtLoginBox()->text(), QString("Open Sprylo at login")); // as in the guide
        QVERIFY(!view.openAtLoginBox()->isChecked());
        view.openAtLoginBox()->click();
        // Exactly one request: putting the box back to off must not call the setter a second time.
        QCOMPARE(p->autostartAsked, QList<bool>({true}));
        QVERIFY(!view.openAtLoginBox()->isChecked());
    }

    // Uses the real LoginItem in place of the recorded answers: the entry is written, checked by
    // one desktop tool, started by another and removed again.
    void openingAtLoginWritesAnEntryTheDesktopStarts()
    {
        for (const char* tool : {"desktop-file-validate", "gio"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
        // A stand-in for the program that leaves a mark when started.
        const QString marker = m_home.path() + QStringLiteral("/started at login");
        // The program's path and the marker's name contain spaces on purpose, so an entry that
        // fails to quote its command does not start. The script writes below HOME, so the marker
        // is found only if HOME is the test home.
        const QString program = m_home.write(QStringLiteral("bin/sprylo stand-in"),
                                             "#!/bin/sh\ntouch \"$HOME/started at login\"\n");
        // A newly written file is not assumed to be executable, and the entry could not start it
        // without the owner's execute permission.
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        auto p = page();
        SettingsView::Sources e = p->sources();
        e.opensAtLogin = [] { return LoginItem::isEnabled(); };
        e.setOpensAtLogin = [program](bool on) { return LoginItem::setEnabled(on, program); };
        SettingsView& view = p->make(e);
        QVERIFY(!view.openAtLoginBox()->isChecked());
        view.openAtLoginBox()->click();
        QVERIFY(view.openAtLoginBox()->isChecked());
        const QString entry = LoginItem::entryPath();
        // Confirms that the entry lies in the test home, so the autostart folder of the person
        // running the tests is left alone.
        QVERIFY(entry.startsWith(m_home.configHome() + QStringLiteral("/autostart/")));
        QVERIFY(QFile::exists(entry));

        const test::ToolRun validate = test::runTool(QStringLiteral("desktop-file-validate"), {entry}, 20000);
        QVERIFY2(validate.succeeded(), qPrintable(validate.output));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // never the desktop's own session
        const test::ToolRun launch = test::runTool(QStringLiteral("gio"), {QStringLiteral("launch"), entry}, 20000, environment);
        QVERIFY2(launch.status != -1, qPrintable(launch.output));
        // The marker, not the tool's exit status, proves that the program ran. It is awaited for
        // up to ten seconds, since the launcher may return before the script has finished.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);

        view.openAtLoginBox()->click();
        QVERIFY(!view.openAtLoginBox()->isChecked());
        // Switching off must delete the entry and not just clear the box.
        QVERIFY(!QFile::exists(entry));
    }

    // The last group folds its reasoning behind "Read why".
    void explainsWhyThereIsNoMemoryCleaner()
    {
        auto p = page();
        SettingsView& view = p->make();
        // The group is looked up by its exact title, curly quotes included, and findChild() gives
        // null if it holds no folded text, which the next line catches.
        auto* folded = view.group(QStringLiteral("Why there is no “Clean Memory” button"))->findChild<FoldedText*>();
        QVERIFY(folded);
        QVERIFY(!folded->isExpanded());
        QCOMPARE(folded->linkButton()->text(), QStringLiteral("Read why"));
        // The full text exists while still folded, so it can be read without opening it.
        QVERIFY(folded->fullText()->text().startsWith(QStringLiteral("Memory cleaners allocate a huge block")));
    }

    void theImpactGroupShowsOnlyWhenSomethingWasDone()
    {
        auto p = page();
        SettingsView& view = p->make();
        // With an empty ledger there are seven groups, starting with the tray icon; the impact
        // group would come before them.
        QCOMPARE(view.groupTitles(),
                 QStringList({"Tray icon", "Updates", "Alerts and history", "Permissions", "Help", "Privacy and network",
                              "Why there is no “Clean Memory” button"}));
        // Recorded while the page is open, so the group must appear in the existing view without
        // the page being made again.
        p->impact.recordMovedToTrash(1'200'000'000, std::nullopt, QDateTime::currentDateTimeUtc());
        QCOMPARE(view.groupTitles().first(), QStringLiteral("Sprylo so far"));
        // Sizes are decimal here: 1,200,000,000 bytes read as 1.2 GB.
        QCOMPARE(view.impactStrip()->text(), QStringLiteral("Moved 1.2 GB to the Trash"));
        QCOMPARE(view.impactStrip()->accessibleName(), QStringLiteral("Sprylo so far: Moved 1.2 GB to the Trash"));

        // A ledger whose totals are all zero says nothing.
        auto empty = page();
        // There is an entry, but its total is zero. It is recorded before the page is made, which
        // covers the first build as well as the live change above.
        empty->impact.recordMovedToTrash(0, std::nullopt, QDateTime::currentDateTimeUtc());
        QCOMPARE(empty->make().groupTitles().first(), QStringLiteral("Tray icon"));
    }

    void theUpdateCheckNeedsAFeed()
    {
        auto p = page();
        QCOMPARE(p->make().versionLabel()->text(), QStringLiteral("Version 1.4.0"));
        // A new store names no feed, so there is nothing to check and the button is disabled.
        QVERIFY(!p->view->checkNowButton()->isEnabled());

        auto withFeed = page();
        // The updater was already built with the page, so this works only because it looks the
        // override up later than its constructor.
        withFeed->settings->setValue(SettingKey::updateFeedOverride, QStringLiteral("https://updates.example.org/sprylo.xml"));
        SettingsView& view = withFeed->make();
        QVERIFY(view.checkNowButton()->isEnabled());
        static_cast<QAbstractButton*>(view.checkNowButton())->click();
        QCOMPARE(withFeed->fetched, QList<QUrl>({QUrl("https://updates.example.org/sprylo.xml")}));
        // The recorded fetch never answers, so the check is still running and a second one cannot
        // be started.
        QVERIFY(!view.checkNowButton()->isEnabled()); // while the check runs
    }

    void homeFolderAccessIsReadAgainWhenSpryloComesBack()
    {
        auto p = page();
        p->homeAccess = false;
        SettingsView& view = p->make();
        QCOMPARE(view.accessStatus()->text(), QStringLiteral("Not granted, so Storage totals are incomplete"));
        QCOMPARE(view.accessSymbol()->name(), QStringLiteral("lock.shield"));
        QVERIFY(!view.grantAccessButton()->isHidden());
        static_cast<QAbstractButton*>(view.grantAccessButton())->click();
        QCOMPARE(p->grants, 1);
        p->homeAccess = true;
        // Changing the answer alone does nothing: the page shows what it last read until something
        // makes it read again.
        QCOMPARE(view.accessStatus()->text(), QStringLiteral("Not granted, so Storage totals are incomplete"));
        // Sends the signal Qt gives when the application becomes active, as after a trip to the
        // system's settings, without needing real focus changes.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(view.accessStatus()->text(), QStringLiteral("Granted"));
        QCOMPARE(view.accessSymbol()->name(), QStringLiteral("checkmark.shield.fill"));
        QVERIFY(view.grantAccessButton()->isHidden());
    }

    void theAlertWarningShowsWhenNoServerAnswersAndAnAlertIsOn()
    {
        auto p = page();
        // An error text here stands for a desktop with no notification server; clearing it further
        // down stands for one that has started.
        p->notifications.authorizationError = QStringLiteral("The name org.freedesktop.Notifications was not provided");
        // With these two off and the weekly note off by default, no alert is on, so the missing
        // server alone must not bring up the banner.
        p->preferences.setNotifyOnCriticalPressure(false);
        p->preferences.setNotifyOnLowDisk(false);
        SettingsView& view = p->make();
        NotificationOptions* alerts = view.notificationOptions();
        QVERIFY(alerts->isDenied());           // read as it came on screen
        QVERIFY(alerts->banner()->isHidden()); // all three off: nothing to warn about
        // A starting count is kept instead of assuming zero, because coming on screen may already
        // have asked.
        const int asked = p->notifications.authorizationRequests;
        alerts->weeklyBox()->click();
        QVERIFY(!alerts->banner()->isHidden());
        QCOMPARE(p->notifications.authorizationRequests, asked + 1); // switched on: asked again
        alerts->weeklyBox()->click();
        QVERIFY(alerts->banner()->isHidden());
        QCOMPARE(p->notifications.authorizationRequests, asked + 1); // switched off: never asks
        // The banner comes back for a different alert, so it depends on whether one of them is on
        // and not on the weekly note alone.
        alerts->diskBox()->click();
        QVERIFY(!alerts->banner()->isHidden());

        // A server started meanwhile is seen when Sprylo becomes active again.
        p->notifications.authorizationError.clear();
        // Becoming active makes the options ask again; with the error cleared the banner goes,
        // though the disk alert is still on.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(alerts->banner()->isHidden());
    }

    void aPreviewAnswerNeverAsksTheDesktop_data()
    {
        QTest::addColumn<bool>("denied");
        QTest::newRow("denied") << true;
        QTest::newRow("allowed") << false;
    }
    void aPreviewAnswerNeverAsksTheDesktop()
    {
        QFETCH(bool, denied);
        auto p = page();
        // The third argument fixes the answer in advance, so the recorder's own reply plays no
        // part. The options are made alone here, without the settings page.
        NotificationOptions options(p->preferences, p->notifications, denied);
        options.show();
        options.weeklyBox()->click();
        // The weekly note has just been switched on, so the banner follows the fixed answer: shown
        // for denied, hidden for allowed.
        QCOMPARE(options.banner()->isHidden(), !denied);
        // Showing the options and switching an alert on would normally ask; with a fixed answer
        // neither may.
        QCOMPARE(p->notifications.authorizationRequests, 0);
    }

    void theNetworkDisclosureListsEveryConnection()
    {
        auto p = page();
        SettingsView& view = p->make();
        NetworkDisclosure* network = view.networkDisclosure();
        // Starts folded. The connections can be read either way, so the button's text is what
        // shows that the click opened the list.
        QVERIFY(!network->showsConnections());
        QCOMPARE(network->toggleButton()->text(), QStringLiteral("Show every connection"));
        network->toggleButton()->click();
        QCOMPARE(network->toggleButton()->text(), QStringLiteral("Hide connections"));
        // No feed of Sprylo's own is configured: only other apps' checks go out.
        QCOMPARE(
            connectionTexts(*network),
            QStringList(
                {"Other apps’ update feeds, Flatpak remotes and the Snap Store | Only if you choose Check for updates in Apps"}));
        // The box exists only while the checks are on, and the accessor gives null otherwise, so
        // the click below must come after the preference is set.
        QVERIFY(!network->checkAppUpdatesBox());

        p->preferences.setCheckAppUpdates(true);
        QCOMPARE(connectionTexts(*network),
                 QStringList({"Other apps’ update feeds, Flatpak remotes and the Snap Store | When you open Apps, because you turned on "
                              "app update checks"}));
        QVERIFY(network->checkAppUpdatesBox());
        // Turning it off here must do three things at once: store false, remove the box itself and
        // put the old wording back.
        network->checkAppUpdatesBox()->click();
        QCOMPARE(stored(*p->settings, SettingKey::checkAppUpdates), QStringLiteral("false"));
        QVERIFY(!network->checkAppUpdatesBox());
        // Takes the part after the bar, which is when the connection is made; the host part does
        // not change.
        QCOMPARE(connectionTexts(*network).first().section(QStringLiteral(" | "), 1),
                 QStringLiteral("Only if you choose Check for updates in Apps"));

        // With a feed configured, Sprylo's own check is listed first, by its host.
        NetworkDisclosure withFeed(p->preferences, QUrl(QStringLiteral("https://updates.example.org/sprylo.xml")));
        // Only the host is shown, not the whole address of the feed.
        QCOMPARE(withFeed.connections().first().host, QStringLiteral("updates.example.org"));
        QVERIFY(!withFeed.showsConnections()); // folded whenever it is made
    }

    void theColumnKeepsAReadableWidthAndFitsTheSmallestWindow()
    {
        auto p = page();
        SettingsView& view = p->make();
        view.resize(1600, 900);
        // On a wide page the column stops at its maximum width and does not grow with the window.
        // Polled, because the layout follows the resize.
        QTRY_COMPARE(view.column()->width(), SettingsView::maximumColumnWidth);
        // The smallest main window (less the sidebar) still shows every control whole.
        view.resize(MainWindowController::minimumContentSize.width() - 220, MainWindowController::minimumContentSize.height());
        // Strictly narrower than the maximum, which shows that the column shrank with the window
        // and that the checks below look at the tight case.
        QTRY_VERIFY(view.column()->width() < SettingsView::maximumColumnWidth);
        // If the column needed more than its width, its contents would be cut off or pushed
        // outside.
        QVERIFY(view.column()->minimumSizeHint().width() <= view.column()->width());
        const QRect column = view.column()->rect();
        // Each visible button's corner is mapped into the column's coordinates, since its own
        // position is relative to its parent. A failure names the button by its text.
        for (QAbstractButton* control : view.column()->findChildren<QAbstractButton*>())
            if (control->isVisible())
                QVERIFY2(column.contains(QRect(control->mapTo(view.column(), QPoint()), control->size())),
                         qPrintable(control->text()));
    }

    void screens()
    {
        auto p = page();
        // The two records bring up the impact group, which would be absent from the image with an
        // empty ledger.
        p->impact.recordMovedToTrash(1'200'000'000, std::nullopt, QDateTime::currentDateTimeUtc());
        p->impact.recordMemoryGivenBack(2'100'000'000, std::nullopt, QDateTime::currentDateTimeUtc());
        // With no server answering and the memory alert on by default, the warning banner is part
        // of the image too.
        p->notifications.authorizationError = QStringLiteral("no server");
        SettingsView& view = p->make();
        // Much taller than a usual window, to give the groups room in one image; the connections
        // are unfolded for the same purpose.
        view.resize(760, 1500);
        view.networkDisclosure()->setShowsConnections(true);
        QVERIFY(test::saveScreens(view, QStringLiteral("settings")));
    }
};

// Supplies main() with a QApplication, which the widgets and the emitted application state signal
// both need.
QTEST_MAIN(TestSettingsView)
#include "tst_SettingsView.moc"
