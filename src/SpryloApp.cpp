#include "SpryloApp.h"

#include "AppDelegate.h"
#include "Apps/AppUpdateChecker.h"
#include "Apps/AppsEngine.h"
#include "Core/BackgroundWork.h"
#include "Core/Bundle.h"
#include "Core/Log.h"
#include "Core/Settings.h"
#include "Debug/CleanupRuleExport.h"
#include "Debug/DiagnosticsDump.h"
#include "Debug/PreviewRenderer.h"
#include "Platform/DisplayConnection.h"
#include "Platform/SingleInstance.h"
#include "Core/AlertPresenter.h"
#include "Services/FullDiskAccess.h"
#include "UI/DesignSystem/MessageBoxAlertPresenter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace sprylo::SpryloApp {

namespace {

// The argument after the first occurrence of `word`, when there is one.
bool followedArgument(const QStringList& arguments, const QString& word, QString& value)
{
    const qsizetype at = arguments.indexOf(word, 1);
    if (at < 0 || at + 1 >= arguments.size())
        return false;
    value = arguments.at(at + 1);
    return true;
}

// "--check-app-updates": a fresh engine that records nothing scans the
// installed applications, then asks their sources for newer versions.
void checkAppUpdates(std::function<void()> done)
{
    AppsEngine::Environment environment = AppsEngine::Environment::system();
    environment.fullDiskAccess = [] { return FullDiskAccess::isGranted(); };
    auto* engine = new AppsEngine(nullptr, environment);
    engine->scan([engine, done] {
        const QList<InstalledApp> apps = engine->apps();
        const AppUpdateChecker::Environment checking = engine->environment().updates;
        AppUpdateChecker::check(apps, checking, engine, [engine, apps, checking, done](const QList<AppUpdate>& updates) {
            QString text = QStringLiteral("Checked %1 of %2 apps\n")
                               .arg(AppUpdateChecker::checkableCount(apps, checking))
                               .arg(apps.size());
            for (const AppUpdate& update : updates)
                text += AppsEngine::updateLine(update) + QLatin1Char('\n');
            std::fputs(text.toUtf8().constData(), stdout);
            std::fflush(stdout);
            engine->deleteLater();
            done();
        });
    });
}

void setUpApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Sprylo"));
    QCoreApplication::setApplicationName(QStringLiteral("Sprylo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SPRYLO_VERSION));
}

// How long quitting waits for background work.
constexpr int quitGraceMs = 5000;

// The desktop application: one per user. A later launch hands its launch
// words to the running one and ends.
int runApplication(int argc, char** argv, const QStringList& arguments)
{
    // Without a display Qt would abort; say what is missing instead.
    if (!DisplayConnection::isReachable()) {
        std::fprintf(stderr, "Sprylo needs a desktop session: no X11 or Wayland display could be reached.\n");
        return 1;
    }
    QApplication app(argc, argv);
    setUpApplicationIdentity();
    // Desktops match the windows to the installed entry by this name.
    QGuiApplication::setDesktopFileName(Bundle::identifier());
    QApplication::setQuitOnLastWindowClosed(false); // closing the window never quits

    SingleInstance instance;
    switch (instance.start(arguments)) {
    case SingleInstance::Role::handedOver:
        return 0;
    case SingleInstance::Role::unreachable:
        std::fprintf(stderr, "Sprylo is already running but did not answer.\n");
        return 1;
    case SingleInstance::Role::primary:
        break;
    }

    // Questions to the user are asked with the desktop's own dialogs.
    MessageBoxAlertPresenter dialogs;
    AlertPresenter::setCurrent(&dialogs);

    int status = 0;
    QDeadlineTimer deadline;
    {
        AppDelegate delegate(AppDelegate::sharedContext());
        QObject::connect(&instance, &SingleInstance::activated, &delegate, &AppDelegate::handleLaterLaunch);
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
        delegate.applicationDidFinishLaunching(arguments);
        status = app.exec();
        // Quitting waits for background work a bounded time only: work stuck
        // on a slow disk or a hung file system must not keep the program
        // (and with it the single-instance lock) alive.
        deadline = QDeadlineTimer(quitGraceMs);
        BackgroundWork::setShutdownDeadline(deadline);
    }
    AlertPresenter::setCurrent(nullptr);
    if (BackgroundWork::leftRunning() > 0 || !QThreadPool::globalInstance()->waitForDone(int(std::max<qint64>(0, deadline.remainingTime())))) {
        Settings::shared().sync();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}

} // namespace

Dispatch dispatch(const QStringList& arguments)
{
    Dispatch d;
    if (followedArgument(arguments, QStringLiteral("--render-preview"), d.argument)) {
        d.mode = Mode::renderPreview;
        return d;
    }
    if (followedArgument(arguments, QStringLiteral("--export-cleanup-rules"), d.argument)) {
        d.mode = Mode::exportCleanupRules;
        return d;
    }
    d.argument.clear();
    if (arguments.indexOf(QStringLiteral("--check-app-updates"), 1) >= 0)
        d.mode = Mode::checkAppUpdates;
    else if (arguments.indexOf(QStringLiteral("--diagnose"), 1) >= 0)
        d.mode = Mode::diagnose;
    else
        d.mode = Mode::application;
    return d;
}

void runUntilComplete(const std::function<void(std::function<void()> done)>& operation)
{
    auto finished = std::make_shared<bool>(false);
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&operation, finished, &loop] {
        operation([finished, &loop] {
            *finished = true;
            loop.quit();
        });
    });
    if (!*finished)
        loop.exec();
}

int main(int argc, char** argv)
{
    RecentLog::install();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Dispatch d = dispatch(arguments);

    switch (d.mode) {
    case Mode::renderPreview:
        return PreviewRenderer::main(argc, argv, d.argument);
    case Mode::exportCleanupRules: {
        QCoreApplication app(argc, argv);
        setUpApplicationIdentity();
        if (const auto error = CleanupRuleExport::write(d.argument)) {
            std::fprintf(stderr, "Couldn't write the cleanup rules: %s\n", error->toLocal8Bit().constData());
            return 1;
        }
        return 0;
    }
    case Mode::checkAppUpdates: {
        QCoreApplication app(argc, argv);
        setUpApplicationIdentity();
        runUntilComplete(&checkAppUpdates);
        return 0;
    }
    case Mode::diagnose: {
        QCoreApplication app(argc, argv);
        setUpApplicationIdentity();
        runUntilComplete([&arguments](std::function<void()> done) {
            DiagnosticsDump::run(arguments, std::move(done));
        });
        return 0;
    }
    case Mode::application:
        break;
    }
    return runApplication(argc, argv, arguments);
}

} // namespace sprylo::SpryloApp
