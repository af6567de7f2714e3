// A folder of 200,000 entries in the folder explorer page: how long from
// opening it until its first rows are painted, and the slowest frame of a
// scroll from its first row to its last (the page is repainted at 300 places
// spread over the whole list, then at its very end). Budgets, which fail the
// benchmark: the first rows within 1.25 times the floor, no frame over
// 50 ms. The floor is what no listing of the folder can spare, measured in
// the same run on the same folder: reading its names, then the status of
// each (statx) on eight threads, nothing else. A machine busy elsewhere
// slows both alike, so no absolute time is the budget.
//
//   bench_explorer_folder [entries]
#include "Core/Clock.h"
#include "Storage/Explorer/FolderExplorer.h"
#include "UI/Storage/DiskExplorerView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;

namespace {

// The program's resident memory in MB, from /proc/self/status.
double residentMegabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

// The floor: the folder's names read with getdents64, then each entry's
// status (statx, as the explorer asks it) on eight threads. In ms.
double floorMs(const QString& folder)
{
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::vector<char> names;
    std::vector<size_t> starts;
    std::vector<char> buffer(32 * 1024);
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        for (ssize_t offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            starts.push_back(names.size());
            names.insert(names.end(), name, name + std::strlen(name) + 1);
        }
    }
    std::atomic<size_t> next {0};
    const auto stat = [&] {
        for (size_t i = next.fetch_add(4096); i < starts.size(); i = next.fetch_add(4096)) {
            for (size_t j = i; j < std::min(starts.size(), i + 4096); ++j) {
                struct statx sx {};
                ::statx(fd, names.data() + starts[j], AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 7; ++t)
        threads.emplace_back(stat);
    stat();
    for (std::thread& thread : threads)
        thread.join();
    ::close(fd);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 200'000;

    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/home");
    const QString folder = root + QStringLiteral("/big");
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QFile::encodeName(folder + QStringLiteral("/entry-%1.txt").arg(i, 6, 10, QLatin1Char('0')));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            std::perror("open");
            return 1;
        }
        ::close(fd);
    }

    FolderExplorer explorer(root, QStringList {}, std::nullopt, Clock::system());
    // The explorer's own listing ends when it publishes the entries; this
    // hears it before the page does.
    QElapsedTimer opening;
    double listed = -1;
    QObject::connect(&explorer, &FolderExplorer::itemsChanged, &explorer, [&] {
        if (listed < 0 && explorer.items().size() >= count)
            listed = opening.nsecsElapsed() / 1e6;
    });
    DiskExplorerView view(explorer);
    view.resize(1100, 800);
    view.show();
    explorer.waitForIdle();
    QCoreApplication::processEvents();

    // The page scrolls over a list as tall as its rows. The list and the
    // page around it lay out again in steps, each posted from the one
    // before, so the rows are there when the page has grown to hold them.
    auto* list = view.findChild<QListView*>();
    if (!list) {
        std::fprintf(stderr, "the page shows no list\n");
        return 1;
    }
    QScrollArea* page = nullptr;
    for (QWidget* above = list->parentWidget(); above && !page; above = above->parentWidget())
        page = qobject_cast<QScrollArea*>(above);
    const auto laidOut = [&] {
        const int rows = list->model() ? list->model()->rowCount() : 0;
        return rows >= count && list->height() >= rows * list->sizeHintForRow(0) && page && page->widget()
            && page->widget()->height() >= list->height();
    };

    // The floor, measured on the same folder in the same run: once before
    // the page opens it and once after, the quicker of the two.
    double floor = floorMs(folder);

    // Opened: listed, laid out and painted. The wait sleeps until the next
    // event (a tick wakes it now and then): it takes no processor from the
    // listing's threads.
    QTimer tick;
    tick.start(20);
    opening.start();
    explorer.open(QUrl::fromLocalFile(folder));
    QElapsedTimer waited;
    waited.start();
    while (explorer.items().size() < count || !laidOut()) {
        if (waited.elapsed() > 60'000) {
            std::fprintf(stderr, "after a minute the page still does not hold its %d rows (listed %lld, list %d px high)\n",
                         count, (long long)explorer.items().size(), list->height());
            return 1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    view.repaint();
    const double firstRows = opening.nsecsElapsed() / 1e6;
    tick.stop();
    floor = std::min(floor, floorMs(folder));
    explorer.waitForIdle();
    QCoreApplication::processEvents();
    const double resident = residentMegabytes();

    // The scroll that runs through the list: the page's.
    QScrollBar* bar = page->verticalScrollBar();
    if (bar->maximum() <= 0) {
        std::fprintf(stderr, "nothing to scroll: the page of %d rows is %d px high\n", count, page->widget()->height());
        return 1;
    }
    const int steps = 300;
    double slowest = 0;
    double total = 0;
    for (int step = 1; step <= steps + 1; ++step) {
        QElapsedTimer frame;
        frame.start();
        bar->setValue(step > steps ? bar->maximum() : int(qint64(bar->maximum()) * step / steps));
        QCoreApplication::processEvents();
        view.repaint();
        const double ms = frame.nsecsElapsed() / 1e6;
        slowest = std::max(slowest, ms);
        total += ms;
    }
    constexpr double floorFactor = 1.25, frameBudget = 50;
    const double firstRowsBudget = floorFactor * floor;
    const bool within = floor > 0 && firstRows <= firstRowsBudget && slowest <= frameBudget;
    std::printf("entries: %d\nthe floor (names read, then statx of each on 8 threads): %.1f ms\n"
                "first rows shown after opening: %.1f ms = %.2fx the floor (budget: at most %.2fx, %.1f ms), of which the "
                "explorer's listing %.1f ms and the main thread's work after it %.1f ms\n"
                "scroll to the end: %d frames, mean %.2f ms, slowest %.2f ms (budget: none over %.0f)\n"
                "resident memory with the folder shown: %.1f MB\n%s\n",
                count, floor, firstRows, floor > 0 ? firstRows / floor : 0.0, floorFactor, firstRowsBudget, listed,
                firstRows - listed, steps + 1, total / (steps + 1), slowest, frameBudget, resident,
                within ? "within budget" : "OVER BUDGET");
    return within ? 0 : 1;
}
