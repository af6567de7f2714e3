#include "SpryloApp.h"

#include "AppDelegate.h"
#include "Apps/AppUpdateChecker.h"
#include "Apps/AppsEngine.h"
#include "CommandLine/CleanupRuleExport.h"
#include "CommandLine/DiagnosticsDump.h"
#include "CommandLine/PreviewRenderer.h"
#include "CommandLine/StandardOutput.h"
#include "Core/BackgroundWork.h"
#include "Core/Bundle.h"
#include "Core/Clock.h"
#include "Core/CountText.h"
#include "Core/HeapPolicy.h"
#include "Core/Log.h"
#include "Core/Settings.h"
#include "Core/TerminalText.h"
#include "Core/WorkPool.h"
#include "Impact/ImpactLog.h"
#include "Platform/AtomicFile.h"
#include "Platform/DisplayConnection.h"
#include "Platform/PlatformPaths.h"
#include "Platform/ProcessStart.h"
#include "Platform/SingleInstance.h"
#include "Services/AppDestination.h"
#include "Services/FullDiskAccess.h"
#include "Services/LoginItem.h"
#include "SpryloNow/SpryloRunLog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace sprylo::SpryloApp {

namespace {

enum class Takes { nothing, value, optionalWord };

struct Option {
    const char* word;
    Takes takes;
    const char* valueName; // as the usage and the error name it
    const char* help;
    bool launchWord;
};

// Every option the program reads, in the order the usage lists them.
constexpr Option options[] = {
    {"--diagnose", Takes::nothing, "", "print what Sprylo sees on this computer", false},
    {"--scan-home", Takes::nothing, "", "with --diagnose: add the largest folders and files of your home folder", false},
    {"--export-cleanup-rules", Takes::value, "FILE", "write the cleanup rules to FILE as JSON (-: standard output)", false},
    {"--check-app-updates", Takes::nothing, "", "list the installed apps that have a newer version", false},
    {"--render-preview", Takes::value, "DIRECTORY", "draw the screens to PNG files in DIRECTORY", false},
    {"--help", Takes::nothing, "", "show this help", false},
    {"--version", Takes::nothing, "", "show the version", false},
    {"--open-window", Takes::optionalWord, "NAME", "open the window at NAME (Home when there is none)", true},
    {"--open-check-up", Takes::optionalWord, "caches", "open the check-up (with caches: the caches only)", true},
    {"--open-sprylo-now", Takes::nothing, "", "open the one-click fix", true},
    {"--show-onboarding", Takes::nothing, "", "show the first-run guide again", true},
};

const Option* optionNamed(const QString& word)
{
    for (const Option& option : options) {
        if (word == QLatin1String(option.word))
            return &option;
    }
    return nullptr;
}

// Options Qt itself reads from any Qt program's command line (with one or two
// dashes, a value after a space or "="). Session managers restart programs
// with "-session ID", so these are let through rather than refused.
bool isQtOption(const QString& argument, bool& takesValue)
{
    static const QSet<QString> withValue {QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
                                          QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
                                          QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
                                          QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
                                          QStringLiteral("display"),         QStringLiteral("name"),
                                          QStringLiteral("title"),           QStringLiteral("visual"),
                                          QStringLiteral("geometry"),        QStringLiteral("style"),
                                          QStringLiteral("stylesheet"),      QStringLiteral("qmljsdebugger")};
    static const QSet<QString> alone {QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                      QStringLiteral("dograb"), QStringLiteral("sync")};
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    if (equals >= 0) {
        takesValue = false;
        return withValue.contains(name.left(equals));
    }
    takesValue = withValue.contains(name);
    return takesValue || alone.contains(name);
}

bool isOptionLike(const QString& argument)
{
    return argument.startsWith(QLatin1Char('-')) && argument.size() > 1;
}

QString quoted(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// "--check-app-updates": a fresh engine that records nothing scans the
// installed applications, then asks their sources for newer versions.
void checkAppUpdates(int& status, std::function<void()> done)
{
    // It asks no application to close.
    const Services services {.clock = &Clock::system()};
    AppsEngine::Sources sources = AppsEngine::Sources::system(services);
    sources.fullDiskAccess = [] { return FullDiskAccess::isGranted(); };
    auto* engine = new AppsEngine(services, sources);
    engine->scan([engine, &status, done] {
        const QList<InstalledApp> apps = engine->apps();
        AppUpdateChecker::check(apps, engine->sources().updates, engine,
                                [engine, installed = apps.size(), &status, done](const AppUpdateChecker::Result& result) {
                                    const UpdateReport report = updateReport(int(installed), result,
                                                                             QDateTime::currentDateTimeUtc());
                                    StandardOutput::write(report.standardOutput.toUtf8());
                                    std::fputs(report.standardError.toUtf8().constData(), stderr);
                                    status = report.exitStatus;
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

    // The lock lives in the user's home folder as the password database gives
    // it and in /tmp, never in a place the launch's environment names.
    SingleInstance instance;
    switch (instance.start(arguments)) {
    case SingleInstance::Role::handedOver: return 0;
    case SingleInstance::Role::unreachable: std::fprintf(stderr, "Sprylo is already running but did not answer.\n"); return 1;
    case SingleInstance::Role::alone:
        // Nothing tells of another instance: start, and say why a later
        // launch will not find this one.
        std::fprintf(stderr, "Sprylo is starting without its check for another running copy: %s.\n",
                     qPrintable(instance.aloneReason()));
        break;
    case SingleInstance::Role::primary: break;
    }
    // Writes of the program's files cut short by a kill or a power cut leave
    // their temporary files behind: the one instance clears them.
    for (const QString& folder : {PlatformPaths::spryloDataDir(), QFileInfo(Settings::defaultPath()).absolutePath()})
        AtomicFile::sweepTemporaries(folder);
    // Opening at login starts the copy that is installed now, or this one:
    // an entry made from a build folder follows the program once it is
    // installed, and one left behind by a moved copy follows this one.
    LoginItem::refresh(LoginItem::programToStart());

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
    if (BackgroundWork::leftRunning() > 0 || !WorkPool::global().waitForDone(int(std::max<qint64>(0, deadline.remainingTime())))) {
        Settings::shared().sync();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}

} // namespace

UpdateReport updateReport(int installedCount, const AppUpdateChecker::Result& result, const QDateTime& now)
{
    UpdateReport report;
    report.standardOutput
        = QStringLiteral("Checked %1 of %2\n").arg(result.checkedCount).arg(CountText::of(installedCount, QStringLiteral("app")));
    for (const AppUpdate& update : result.updates)
        report.standardOutput += AppsEngine::updateLine(update) + QLatin1Char('\n');
    // Each source that could not be read is named: what it would have said is unknown.
    for (const AppUpdateChecker::Failure& failure : result.failures)
        report.standardError += QStringLiteral("Couldn’t check %1: %2\n").arg(TerminalText::harmless(failure.appName), failure.reason);
    if (result.packageListsUpdated) {
        const qint64 age = result.packageListsUpdated->secsTo(now);
        const qint64 days = age / 86'400;
        if (age > 7 * 86'400)
            report.standardError += QStringLiteral("The Debian package lists it read are %1 old, so newer packages may be missing.\n")
                                        .arg(CountText::of(days, QStringLiteral("day")));
    }
    report.exitStatus = result.failures.isEmpty() ? 0 : 1;
    return report;
}

Dispatch dispatch(const QStringList& arguments)
{
    Dispatch d;
    QHash<QString, QString> values;
    QSet<QString> given;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const Option* option = optionNamed(argument);
        if (!option) {
            bool qtValue = false;
            if (isOptionLike(argument) && isQtOption(argument, qtValue)) {
                if (qtValue)
                    ++i;
                continue;
            }
            d.mode = Mode::badArgument;
            d.error = isOptionLike(argument) ? QStringLiteral("unknown option ") + quoted(argument)
                                             : QStringLiteral("unexpected argument ") + quoted(argument);
            return d;
        }
        const QString word = QString::fromLatin1(option->word);
        const bool valueFollows = i + 1 < arguments.size() && !arguments.at(i + 1).isEmpty() && !isOptionLike(arguments.at(i + 1));
        if (option->takes == Takes::value && !valueFollows) {
            d.mode = Mode::badArgument;
            d.error = QStringLiteral("option %1 needs a %2 after it")
                          .arg(quoted(word), QString::fromLatin1(option->valueName).toLower());
            return d;
        }
        // The first occurrence of a word counts; a repeated one is read and passed over.
        if (option->takes != Takes::nothing && valueFollows) {
            ++i;
            if (!values.contains(word))
                values.insert(word, arguments.at(i));
        }
        given.insert(word);
    }

    // A word that only qualifies a mode means nothing without it.
    if (given.contains(QStringLiteral("--scan-home")) && !given.contains(QStringLiteral("--diagnose"))) {
        d.mode = Mode::badArgument;
        d.error = QStringLiteral("option %1 works only with %2")
                      .arg(quoted(QStringLiteral("--scan-home")), quoted(QStringLiteral("--diagnose")));
        return d;
    }
    if (given.contains(QStringLiteral("--help"))) {
        d.mode = Mode::help;
    } else if (given.contains(QStringLiteral("--version"))) {
        d.mode = Mode::version;
    } else if (given.contains(QStringLiteral("--render-preview"))) {
        d.mode = Mode::renderPreview;
        d.argument = values.value(QStringLiteral("--render-preview"));
    } else if (given.contains(QStringLiteral("--export-cleanup-rules"))) {
        d.mode = Mode::exportCleanupRules;
        d.argument = values.value(QStringLiteral("--export-cleanup-rules"));
    } else if (given.contains(QStringLiteral("--check-app-updates"))) {
        d.mode = Mode::checkAppUpdates;
    } else if (given.contains(QStringLiteral("--diagnose"))) {
        d.mode = Mode::diagnose;
    } else {
        d.mode = Mode::application;
        const QString window = values.value(QStringLiteral("--open-window"));
        if (given.contains(QStringLiteral("--open-window")) && !window.isEmpty() && !AppDestination::fromArgument(window))
            d.notice = QStringLiteral("no window is called %1; opening Home").arg(quoted(window));
    }
    return d;
}

QString usage()
{
    QString text = QStringLiteral("Usage: sprylo [OPTION]…\n"
                                  "Shows why the computer is slow and helps fix it.\n"
                                  "Without an option, Sprylo starts in the tray or brings up the one already running.\n");
    const auto lines = [&text](bool launchWords) {
        for (const Option& option : options) {
            if (option.launchWord != launchWords)
                continue;
            QString left = QStringLiteral("  ") + QString::fromLatin1(option.word);
            if (option.takes == Takes::value)
                left += QLatin1Char(' ') + QString::fromLatin1(option.valueName);
            else if (option.takes == Takes::optionalWord)
                left += QStringLiteral(" [") + QString::fromLatin1(option.valueName) + QLatin1Char(']');
            text += left.leftJustified(32) + QLatin1Char(' ') + QString::fromUtf8(option.help) + QLatin1Char('\n');
        }
    };
    text += QStringLiteral("\nModes (each runs without a window, then ends):\n");
    lines(false);
    text += QStringLiteral("\nLaunch words (start Sprylo, or tell the one already running):\n");
    lines(true);
    QStringList names;
    for (const AppSection section : allSections())
        names << stringValue(section);
    for (const SectionTab tab : allTabs())
        names << stringValue(tab);
    text += QStringLiteral("\nA window NAME is one of: ") + names.join(QStringLiteral(", ")) + QStringLiteral(".\n");
    return text;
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
    // Before anything opens a descriptor or starts a thread.
    if (ProcessStart::settle().outputClosed)
        StandardOutput::noteClosed();
    StandardOutput::noteStartingSignals();
    HeapPolicy::returnLargeBlocks();
    // What a mode let go of elsewhere is freed before the program ends, as
    // long as that takes no longer than quitting waits for (the desktop
    // application waits for it itself).
    const struct SharedWorkDone {
        ~SharedWorkDone() { WorkPool::global().waitForDone(quitGraceMs); }
    } sharedWorkDone;
    RecentLog::install();
    // The ledger began after the one-click fix's own log: a new ledger books
    // the memory its runs gave back.
    ImpactLog::setSharedImport([] { return SpryloRunLog::shared().givenBackEntries(); });
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Dispatch d = dispatch(arguments);

    switch (d.mode) {
    case Mode::badArgument:
        // Nothing has started: no window, and nothing handed to a running instance.
        std::fprintf(stderr, "sprylo: %s\nTry 'sprylo --help'.\n", d.error.toLocal8Bit().constData());
        return 2;
    // A mode whose output could not be written says so and fails (StandardOutput).
    case Mode::help: StandardOutput::write(usage().toUtf8()); return StandardOutput::finish(0);
    case Mode::version: StandardOutput::write("Sprylo " SPRYLO_VERSION "\n"); return StandardOutput::finish(0);
    case Mode::renderPreview: return StandardOutput::finish(PreviewRenderer::main(argc, argv, d.argument));
    case Mode::exportCleanupRules: {
        QCoreApplication app(argc, argv);
        setUpApplicationIdentity();
        // "-" is standard output, as other tools read it.
        if (d.argument == QLatin1String("-")) {
            StandardOutput::write(CleanupRuleExport::document());
            return StandardOutput::finish(0);
        }
        if (const auto error = CleanupRuleExport::write(d.argument)) {
            std::fprintf(stderr, "Couldn’t write the cleanup rules: %s\n", error->toLocal8Bit().constData());
            return 1;
        }
        return 0;
    }
    case Mode::checkAppUpdates: {
        QCoreApplication app(argc, argv);
        setUpApplicationIdentity();
        int status = 0;
        runUntilComplete([&status](std::function<void()> done) { checkAppUpdates(status, std::move(done)); });
        return StandardOutput::finish(status);
    }
    case Mode::diagnose: {
        QCoreApplication app(argc, argv);
        setUpApplicationIdentity();
        // A part of the report that could not be read is said in it, and
        // the status tells a script so.
        bool complete = true;
        runUntilComplete([&arguments, &complete](std::function<void()> done) {
            DiagnosticsDump::run(arguments, [&complete, done](bool allRead) {
                complete = allRead;
                done();
            });
        });
        return StandardOutput::finish(complete ? 0 : 1);
    }
    case Mode::application: break;
    }
    if (!d.notice.isEmpty())
        std::fprintf(stderr, "sprylo: %s\n", d.notice.toLocal8Bit().constData());
    return runApplication(argc, argv, arguments);
}

} // namespace sprylo::SpryloApp
