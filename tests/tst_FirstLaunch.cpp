// A first start on a private X server. The real program with an empty
// configuration shows the guide; finishing it writes "hasCompletedOnboarding"
// and the next start does not show it. Each start ends by Ctrl+Q, with status
// 0 and no sanitizer report. The composition root shows the guide
// when it is due, ends it on the check-up when asked, and gives the Settings
// section its page, whose readout picker changes the tray figure at once.
#include "AppDelegate.h"

#include "FakeClock.h"
#include "InstancePlaces.h"
#include "KeyboardQuit.h"
#include "Patience.h"
#include "PrivateBus.h"
#include "PrivateXServer.h"
#include "RecordingNotificationCenter.h"
#include "SanitizerReports.h"
#include "ScriptedSampler.h"
#include "Services/AppNavigator.h"
#include "Services/Preferences.h"
#include "TestHome.h"
#include "TestSettings.h"
#include "UI/Onboarding/LiveOnboardingView.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Onboarding/OnboardingWindowController.h"
#include "UI/Settings/SettingsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QtTest>

using namespace sprylo;

namespace {

// Runs a tool and answers its standard output, trimmed. A busy machine may
// keep it waiting a long while.
QString run(const QString& tool, const QStringList& arguments)
{
    ChildProcess p;
    ChildProcess::Options options;
    options.output = ChildProcess::Channel::capture;
    if (!p.start(tool, arguments, options))
        return {};
    p.waitForFinished(test::patienceMs);
    return QString::fromUtf8(p.output()).trimmed();
}

// The X windows whose title is `name` (xdotool finds mapped ones only).
QStringList windowsNamed(const QString& name)
{
    const QString found = run(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                               QLatin1Char('^') + name + QLatin1Char('$')});
    return found.isEmpty() ? QStringList() : found.split(QLatin1Char('\n'));
}

} // namespace

class TestFirstLaunch : public QObject {
    Q_OBJECT
    test::TestHome m_home;
    test::SanitizerReports m_reports;
    test::FakeClock m_clock;
    int m_run = 0;

    // The program as a desktop starts it, in the test's home, on the private
    // X server, with a private session bus and no tray.
    std::unique_ptr<ChildProcess> startProgram(const test::PrivateBus& bus)
    {
        auto program = std::make_unique<ChildProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        const QString runtime = m_home.path() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        ChildProcess::Options options;
        options.environment = env;
        options.errors = ChildProcess::Channel::inherit; // into the test's log
        program->start(qEnvironmentVariable("SPRYLO_SPRYLO_BIN"), {}, options);
        return program;
    }

    // Quits it as its user does; it ends with status 0.
    static bool quit(const std::unique_ptr<ChildProcess>& program)
    {
        if (!test::quitWithCtrlQ(*program)) {
            qWarning("The program did not end after Ctrl+Q");
            program->kill();
            program->waitForFinished(-1);
            return false;
        }
        if (program->exitCode() != 0)
            qWarning("The program ended with status %d, signal %d", program->exitCode().value_or(-1),
                     program->exitSignal().value_or(0));
        return program->exitCode() == 0;
    }

    // A later launch, as from the menu: it ends once the running program took
    // its words, which it reads only after its own launch has run to the end.
    // The running one may be too busy to answer in time: then it is asked
    // again, for as long as the test's patience lasts in time, not in tries.
    bool laterLaunchAnswered(const test::PrivateBus& bus)
    {
        const std::unique_ptr<ChildProcess> later = startProgram(bus);
        if (!later->waitForFinished(test::patienceMs)) {
            later->kill();
            later->waitForFinished(-1);
            return false;
        }
        return later->exitCode() == 0;
    }

    // What the composition root is given: settings of its own, a tray, and the guide offered.
    struct Root {
        std::unique_ptr<Settings> settings;
        Preferences preferences;
        test::RecordingNotificationCenter notifications;
        AppNavigator navigator;
        AppDelegate::Context context;

        Root(const QString& file, const Clock& clock)
            : settings(test::iniSettings(file))
            , preferences(*settings)
        {
            context.navigator = &navigator;
            context.settings = settings.get();
            context.preferences = &preferences;
            context.notifications = &notifications;
            context.clock = &clock;
            context.trayAvailable = [] { return true; };
            context.offersOnboarding = true;
        }
    };
    std::unique_ptr<Root> root()
    {
        return std::make_unique<Root>(m_home.path() + QStringLiteral("/root-%1.ini").arg(++m_run), m_clock);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!test::PrivateXServer::isRunning())
            QSKIP("xvfb-run or Xvfb is not installed: no private X server to test on");
        qunsetenv("WAYLAND_DISPLAY");
    }

    // Whatever the programs this function started did wrong fails it.
    void cleanup()
    {
        const QString reports = m_reports.take();
        QVERIFY2(reports.isEmpty(), qPrintable(reports));
    }

    void aFirstStartShowsTheGuideAndAFinishedOneDoesNot()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() || !test::PrivateBus::isAvailable())
            QSKIP("xdotool or dbus-daemon is not installed");
        QVERIFY(!qEnvironmentVariable("SPRYLO_SPRYLO_BIN").isEmpty());
        const test::InstancePlaces places(m_home.path());
        if (!places.isValid())
            QSKIP(places.refusal());
        test::PrivateBus bus;
        QVERIFY(bus.isValid());
        const QString config = m_home.configHome() + QStringLiteral("/Sprylo/Sprylo.conf");
        QVERIFY(!QFile::exists(config));

        const std::unique_ptr<ChildProcess> first = startProgram(bus);
        QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(QStringLiteral("Welcome to Sprylo")).size(), 1, test::patienceMs);
        // Through the guide with the keyboard: "Get started" (home folder
        // access is granted here, so its step is passed over), then, once the
        // guide has stored that it shows its last page, "Check up now". There
        // is no window manager: the test gives the guide the keyboard as one would.
        const QString guide = windowsNamed(QStringLiteral("Welcome to Sprylo")).first();
        const auto press = [&guide] {
            run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), guide});
            run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        };
        press();
        QTRY_COMPARE_WITH_TIMEOUT(QSettings(config, QSettings::IniFormat).value("onboardingResumePage").toInt(),
                                  int(OnboardingView::Step::yourMac), test::patienceMs);
        press();
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(QStringLiteral("Welcome to Sprylo")).isEmpty(), test::patienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(QSettings(config, QSettings::IniFormat).value("hasCompletedOnboarding").toBool(),
                                 test::patienceMs);
        QCOMPARE(QSettings(config, QSettings::IniFormat).value("gaugeTipPending").toBool(), true);
        QVERIFY(!QSettings(config, QSettings::IniFormat).contains("onboardingResumePage"));
        QVERIFY(quit(first));

        // The second start opens its window (there is no tray), and no guide:
        // looked for once a later launch was answered, so after its launch.
        const std::unique_ptr<ChildProcess> second = startProgram(bus);
        QTRY_VERIFY_WITH_TIMEOUT(!windowsNamed(QStringLiteral("Sprylo")).isEmpty(), test::patienceMs);
        QVERIFY(QTest::qWaitFor([&] { return laterLaunchAnswered(bus); }, test::patienceMs));
        QVERIFY(windowsNamed(QStringLiteral("Welcome to Sprylo")).isEmpty());
        QVERIFY(quit(second));
    }

    void theRootShowsADueGuideAndEndsItOnTheCheckUp()
    {
        auto r = root();
        Settings* settings = r->settings.get();
        AppNavigator& navigator = r->navigator;
        const AppDelegate::Context& c = r->context;
        test::ScriptedSampler fake(m_clock);
        MemorySampler* sampler = fake.raw;
        {
            AppDelegate delegate(c, std::move(fake.sampler));
            delegate.applicationDidFinishLaunching({"sprylo"});
            OnboardingWindowController* onboarding = delegate.onboarding();
            QVERIFY(onboarding->window() && onboarding->window()->isVisible());
            QCOMPARE(sampler->processIntervalMs(), MemorySampler::visibleProcessIntervalMs);
            QVERIFY(settings->value(SettingKey::hasLaunchedBefore).toBool());
            QVERIFY(!delegate.mainWindow()->isVisible());

            onboarding->content()->view()->primaryButton()->click(); // to the last page
            onboarding->content()->view()->openAtLoginBox()->setChecked(false);
            onboarding->content()->view()->checkUpButton()->click();
            QVERIFY(!onboarding->window());
            QVERIFY(delegate.mainWindow()->isVisible());
            QCOMPARE(navigator.section(), AppSection::home);
            QCOMPARE(navigator.page(), std::optional(AppPage::checkUp(CheckUpScope::everything)));
            delegate.applicationWillTerminate();
        }
        // Started again on the same settings: the guide is not due.
        test::ScriptedSampler again(m_clock);
        AppDelegate delegate(c, std::move(again.sampler));
        delegate.applicationDidFinishLaunching({"sprylo"});
        QVERIFY(!delegate.onboarding()->window());
        // Unless asked for by a later launch.
        delegate.handleLaterLaunch({"--show-onboarding"});
        QVERIFY(delegate.onboarding()->window());
        delegate.applicationWillTerminate();
    }

    // The guide's Done, pressed by keys, shows the window at home, or, when
    // the program was started for a place in it, at that place; "Check up
    // now" opens the check-up over it. The guide's window gets the keyboard
    // as a person gives it; there is no window manager here.
    void theGuideEndsWhereTheStartAsked_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("checkUp");
        QTest::addColumn<AppDestination>("destination");
        QTest::newRow("done") << QStringList {"sprylo"} << false << AppDestination::home;
        QTest::newRow("done, window at a tab") << QStringList {"sprylo", "--open-window", "storageCleanUp"} << false
                                               << AppDestination::of(SectionTab::storageCleanUp);
        QTest::newRow("check up, window at a section")
            << QStringList {"sprylo", "--open-window", "health"} << true << AppDestination::health;
    }
    void theGuideEndsWhereTheStartAsked()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, checkUp);
        QFETCH(AppDestination, destination);
        auto r = root();
        test::ScriptedSampler fake(m_clock);
        AppDelegate delegate(r->context, std::move(fake.sampler));
        delegate.onboarding()->setOpensAtLogin([](bool on) { return on; }); // no autostart entry is written
        delegate.applicationDidFinishLaunching(arguments);
        QWidget* guide = delegate.onboarding()->window();
        QVERIFY(guide && guide->isVisible());
        guide->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(guide));
        OnboardingView* view = delegate.onboarding()->content()->view();
        QTRY_COMPARE(QApplication::focusWidget(), view->primaryButton());
        QTest::keyClick(view->primaryButton(), Qt::Key_Return); // Get started
        QTRY_COMPARE(view->step(), OnboardingView::Step::yourMac);
        QAbstractButton* ending = checkUp ? view->checkUpButton() : view->doneButton();
        for (int press = 0; press < 20 && QApplication::focusWidget() != ending; ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), ending);
        QTest::keyClick(ending, Qt::Key_Return);

        QTRY_VERIFY(!delegate.onboarding()->window());
        QTRY_VERIFY(delegate.mainWindow()->isVisible());
        QCOMPARE(r->navigator.current(), destination);
        QCOMPARE(r->navigator.page(), checkUp ? std::optional(AppPage::checkUp(CheckUpScope::everything)) : std::nullopt);
        delegate.applicationWillTerminate();
    }

    void theSettingsPageChangesTheTrayFigureAtOnce()
    {
        auto r = root();
        r->settings->setValue(SettingKey::hasLaunchedBefore, true);
        test::ScriptedSampler fake(m_clock);
        MemorySnapshot snapshot = test::reading(0, PressureLevel::warning, 64);
        snapshot.totalBytes = 16ULL << 30;
        snapshot.appMemoryBytes = 8ULL << 30;
        fake.setReading(snapshot);
        AppDelegate delegate(r->context, std::move(fake.sampler));
        delegate.applicationDidFinishLaunching({"sprylo", "--open-window", "settings"});
        QVERIFY(!delegate.onboarding()->window()); // started before: not due
        fake.raw->refreshSnapshot();
        QVERIFY(delegate.statusItem()->trayIcon()->toolTip().startsWith(QStringLiteral("64% memory pressure")));

        auto* page = delegate.mainWindow()->window()->findChild<SettingsView*>();
        QVERIFY(page);
        const int used = page->readoutPicker()->findText(QStringLiteral("Memory used"));
        page->readoutPicker()->setCurrentIndex(used);
        Q_EMIT page->readoutPicker()->activated(used);
        QVERIFY2(delegate.statusItem()->trayIcon()->toolTip().contains(QStringLiteral("memory used")),
                 qPrintable(delegate.statusItem()->trayIcon()->toolTip()));
        delegate.applicationWillTerminate();
    }
};

int main(int argc, char** argv)
{
    test::PrivateXServer::reexecUnder(argc, argv, "1280x800x24");
    test::PrivateMounts::enter();
    QApplication app(argc, argv);
    TestFirstLaunch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_FirstLaunch.moc"
