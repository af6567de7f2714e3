// The tray popup on this machine: from a click on the tray icon (sent
// through the X server with xdotool to a real tray host, trayer) to the
// popup drawn with the live figures, the first opening and the median of 30
// more; then the program's processor share while the popup stays open, and
// that of the processor-and-temperature reader alone. Runs on a private X
// server of its own and in a temporary home.
#include "AppDelegate.h"
#include "Core/SystemVitals.h"
#include "Health/ThermalReader.h"
#include "MenuBar/StatusItemController.h"
#include "UI/Popover/LivePopoverView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace sprylo;

namespace {

// Lets the program run for a while without spending anything itself.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts the paints of the popup and notes when a mouse button went down anywhere in the program.
class Watch : public QObject {
public:
    QElapsedTimer clock;
    int paints = 0;
    qint64 pressedAt = -1;
    QObject* popup = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && pressedAt < 0)
            pressedAt = clock.nsecsElapsed();
        if (event->type() == QEvent::Paint && watched == popup)
            ++paints;
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("SPRYLO_BENCH_XVFB")) {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            std::fprintf(stderr, "popover_open needs xvfb-run, trayer and xdotool\n");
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
    // Everything the program writes goes to a temporary home; no desktop bus.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, home.path().toUtf8());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("WAYLAND_DISPLAY");

    QProcess tray;
    tray.start(QStringLiteral("trayer"),
               {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--height", "32", "--transparent",
                "false"});
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QElapsedTimer waiting;
    waiting.start();
    while (!QSystemTrayIcon::isSystemTrayAvailable() && waiting.elapsed() < 10'000)
        wait(100);

    AppDelegate delegate(AppDelegate::sharedContext());
    delegate.applicationDidFinishLaunching({QStringLiteral("sprylo")});
    StatusItemController* status = delegate.statusItem();
    waiting.restart();
    while ((!status->trayIcon()->geometry().isValid() || status->trayIcon()->geometry().left() < 1000) && waiting.elapsed() < 10'000)
        wait(100);
    wait(3000); // a few samples: the figures are live
    const QPoint icon = status->trayIcon()->geometry().center();

    Watch watch;
    watch.clock.start();
    app.installEventFilter(&watch);
    struct Opening {
        double fromPress;
        double fromCommand; // also counts starting xdotool
    };
    const auto openByClick = [&]() -> Opening {
        const qint64 start = watch.clock.nsecsElapsed();
        const int before = watch.paints;
        watch.pressedAt = -1;
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {"mousemove", QString::number(icon.x()), QString::number(icon.y()), "click", "1"});
        while ((!status->isPopoverShown() || watch.paints == before) && watch.clock.nsecsElapsed() - start < 5e9) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (status->popover())
                watch.popup = status->popover();
        }
        // The paint seen, the rest of the frame is drawn in the same pass.
        QCoreApplication::processEvents();
        const qint64 end = watch.clock.nsecsElapsed();
        xdotool.waitForFinished(5000);
        return {double(end - (watch.pressedAt >= 0 ? watch.pressedAt : start)) / 1e6, double(end - start) / 1e6};
    };

    const Opening first = openByClick();
    const bool live = status->popover() && status->popover()->content()->view()->inputs().snapshot.has_value();
    std::vector<double> times;
    std::vector<double> withTool;
    for (int i = 0; i < 30; ++i) {
        status->closePopover();
        wait(400); // past the guard against reopening on the click that closed it
        const Opening o = openByClick();
        times.push_back(o.fromPress);
        withTool.push_back(o.fromCommand);
    }
    std::sort(times.begin(), times.end());
    std::sort(withTool.begin(), withTool.end());
    std::printf("popover open, button press on the icon to drawn: first %.1f ms, median of 30 %.1f ms, slowest %.1f ms (%s)\n",
                first.fromPress, times[times.size() / 2], times.back(), live ? "live figures" : "no reading!");
    std::printf("  the same counted from starting xdotool: first %.1f ms, median %.1f ms\n", first.fromCommand,
                withTool[withTool.size() / 2]);

    // The popup left open for 20 s: the whole program's share of one core.
    double cpu = cpuSeconds();
    QElapsedTimer open;
    open.start();
    wait(20'000);
    std::printf("popover open for %.0f s: %.2f %% of one core (the whole program)\n", open.elapsed() / 1000.0,
                100 * (cpuSeconds() - cpu) / (open.elapsed() / 1000.0));
    status->closePopover();

    // The vitals reader alone: the cost of one reading (the processor's
    // counters, and the hottest sensor read on the reader's own thread),
    // taken 200 times, against the 2 s between readings.
    SystemVitals vitals([] { return ThermalReader::shared().chipTemperature(); });
    vitals.follow();
    vitals.stop();
    constexpr int readings = 200;
    cpu = cpuSeconds();
    for (int i = 0; i < readings; ++i) {
        vitals.tick();
        wait(5); // the temperature read publishes back here
    }
    const double perReading = (cpuSeconds() - cpu) / readings;
    std::printf("vitals reader: %.3f ms of processor a reading, every 2 s: %.3f %% of one core\n", perReading * 1000,
                100 * perReading / (SystemVitals::followIntervalMs / 1000.0));

    delegate.applicationWillTerminate();
    tray.terminate();
    tray.waitForFinished(3000);
    return 0;
}
