// The program's resident memory with every page of the main window visited:
// the program starts in a temporary home on a private X server (no tray, so
// the window opens), then every section and every tab is shown in turn, each
// for a few seconds so its scans and readings come in; the walk is made
// twice. Prints the resident set after launch, after each walk and its peak.
#include "AppDelegate.h"
#include "Services/AppNavigator.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

#include <unistd.h>

using namespace sprylo;

namespace {

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A field of /proc/self/status in MB.
double statusMB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            return parts.size() >= 2 ? parts.at(1).toDouble() / 1024.0 : -1;
        }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("SPRYLO_BENCH_XVFB")) {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty()) {
            std::fprintf(stderr, "pages_resident needs xvfb-run\n");
            return 1;
        }
        ::setenv("SPRYLO_BENCH_XVFB", "1", 1);
        std::vector<char*> args {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                 const_cast<char*>("-screen 0 1400x900x24 -nolisten tcp")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        const QByteArray program = xvfbRun.toLocal8Bit();
        ::execv(program.constData(), args.data());
        return 1;
    }
    const int dwell = argc > 1 ? QByteArray(argv[1]).toInt() : 3000;

    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, home.path().toUtf8());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("WAYLAND_DISPLAY");

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    AppDelegate::Context context = AppDelegate::sharedContext();
    AppNavigator& navigator = *context.navigator;
    AppDelegate delegate(context);
    delegate.applicationDidFinishLaunching({QStringLiteral("sprylo"), QStringLiteral("--open-window"), QStringLiteral("home")});
    wait(dwell);
    std::printf("after launch (home shown):    %6.1f MB resident\n", statusMB("VmRSS:"));

    const auto walk = [&] {
        for (const AppSection section : {AppSection::home, AppSection::storage, AppSection::memory, AppSection::apps,
                                         AppSection::health, AppSection::settings}) {
            const QList<SectionTab> sectionTabs = tabs(section);
            if (sectionTabs.isEmpty()) {
                navigator.show(AppDestination::of(section));
                wait(dwell);
                continue;
            }
            for (const SectionTab tab : sectionTabs) {
                navigator.show(AppDestination::of(tab));
                wait(dwell);
            }
        }
    };
    walk();
    std::printf("every page visited once:      %6.1f MB resident\n", statusMB("VmRSS:"));
    walk();
    std::printf("every page visited twice:     %6.1f MB resident\n", statusMB("VmRSS:"));
    std::printf("peak:                         %6.1f MB\n", statusMB("VmHWM:"));
    delegate.applicationWillTerminate();
    return 0;
}
