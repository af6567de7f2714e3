// A folder of 200,000 entries in the folder explorer page: how long from
// opening it until its first rows are painted, and the slowest frame of a
// scroll from its first row to its last (the page is repainted at 300 places
// spread over the whole list, then at its very end). Budgets, which fail the
// benchmark: the first rows within 300 ms, no frame over 50 ms.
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

#include <cstdio>
#include <fstream>
#include <string>

#include <fcntl.h>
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

    // Opened: listed, laid out and painted.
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
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    view.repaint();
    const double firstRows = opening.nsecsElapsed() / 1e6;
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
    constexpr double firstRowsBudget = 300, frameBudget = 50;
    const bool within = firstRows < firstRowsBudget && slowest <= frameBudget;
    std::printf("entries: %d\nfirst rows shown after opening: %.1f ms (budget: under %.0f), of which the explorer's listing %.1f ms\n"
                "scroll to the end: %d frames, mean %.2f ms, slowest %.2f ms (budget: none over %.0f)\n"
                "resident memory with the folder shown: %.1f MB\n%s\n",
                count, firstRows, firstRowsBudget, listed, steps + 1, total / (steps + 1), slowest, frameBudget, resident,
                within ? "within budget" : "OVER BUDGET");
    return within ? 0 : 1;
}
