// Cost of one sampler tick on this machine: the snapshot, the notifier's
// checks and the pressure-log decision, beside the snapshot alone.
#include "AppDelegate.h"
#include "Diagnostics/FootprintHistoryStore.h"
#include "Memory/HostMemoryProbe.h"
#include "Memory/MemorySampler.h"
#include "Platform/NotificationCenter.h"
#include "Services/Preferences.h"
#include "Services/PressureNotifier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace sprylo;

namespace {

// Takes the notifier's calls and shows nothing, so its checks are timed without a desktop
// notification service.
class SilentCenter final : public NotificationCenter {
public:
    void setCategories(const QList<NotificationCategory>&) override {}
    void post(const NotificationContent&) override {}
    // The answer is called at once, before this returns, so no caller is left waiting for it.
    void requestAuthorization(std::function<void(const QString&)> answer) override { answer(QString()); }
};

} // namespace

int main(int argc, char** argv)
{
    // Everything the sampler writes goes to a temporary home.
    QTemporaryDir home;
    // The variables are set before the application object and any settings exist, so paths worked
    // out later already fall under the temporary home.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QCoreApplication app(argc, argv);
    // QSettings::setPath() has no effect on QSettings objects that already exist, so it must come
    // before the one given to Preferences.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + QStringLiteral("/config"));

    Preferences preferences(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Sprylo"),
                                                        QStringLiteral("Sprylo")));
    SilentCenter center;
    // The snapshot source is the real probe, while the process source returns an empty list, which
    // keeps process scanning out of the figures.
    MemorySampler sampler(Services {.clock = &Clock::system()},
                          {[] { return HostMemoryProbe::capture(); }, [](int) { return QList<ProcessGroup>(); }});
    PressureLogger log;
    PressureNotifier notifier(preferences, center, Clock::system());
    AppDelegate::connectSampler(sampler, {&log, &preferences, &notifier, nullptr, nullptr});
    sampler.refreshProcesses(); // logging starts after the first process sample
    // The sample finishes separately from the call that starts it. Without the wait, early ticks
    // could run before logging has started and cost less.
    sampler.waitForProcessSample();

    constexpr int rounds = 20000;
    // 200 ticks outside the timing, so first-use costs don't enter the mean.
    for (int i = 0; i < 200; ++i)
        sampler.refreshSnapshot();

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        sampler.refreshSnapshot();
    // Microseconds per tick: 400,000,000 ns over 20,000 rounds gives 20.0.
    const double tick = double(timer.nsecsElapsed()) / rounds / 1000.0;

    // Being volatile, it forces each result to be used, so the compiler can't drop the work.
    // Wrapping round is harmless, as the sum is never printed.
    volatile uint64_t sink = 0;
    timer.restart();
    for (int i = 0; i < rounds; ++i)
        sink = sink + HostMemoryProbe::capture()->usedBytes();
    const double capture = double(timer.nsecsElapsed()) / rounds / 1000.0;

    // Pending log writes finish before the temporary home is removed, and outside both timings.
    log.waitForWrites();
    std::printf("sampler tick (snapshot, notifier, log decision): %.1f us\n", tick);
    std::printf("snapshot alone:                                  %.1f us\n", capture);
    return 0;
}
