// A chain of folders one inside the next, far deeper than a path can reach,
// in a home folder of its own: how long the home scan takes and the peak
// resident memory it needs (each in a process of its own), and the peak of
// the program with the Storage section's Folders tab open on that home.
//
//   bench_deep_chain [levels] [long levels]
//
// Two chains: `levels` folders named "d" (default 10,000), and `long levels`
// folders of 255-character names (default 6,000), each with a small file
// every 500 levels. Budgets: the one-letter chain is scanned in under 1 s and
// under 60 MB; the long chain is scanned; the Folders tab stays under 150 MB.
// The homes live in a temporary folder removed at the end.
#include "AppDelegate.h"
#include "Platform/ToolRunner.h"
#include "Services/AppNavigator.h"
#include "Storage/Controllers/StorageEngine.h"
#include "Storage/Walk/HomeFolderScanner.h"
#include "Storage/Walk/ScannedTree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;

namespace {

constexpr int childTimeoutMs = 590'000;

// A field of /proc/self/status in MB.
double statusMB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            return parts.size() >= 2 ? parts.at(1).toDouble() / 1024.0 : -1;
        }
    }
    return -1;
}

// Lays the chain out by descriptors below `home`/Projects; false when it could not.
bool makeChain(const QString& home, int levels, const QByteArray& name)
{
    const QByteArray projects = QFile::encodeName(home + QStringLiteral("/Projects"));
    ::mkdir(QFile::encodeName(home).constData(), 0755);
    ::mkdir(projects.constData(), 0755);
    int fd = ::open(projects.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QByteArray data(8192, 'x');
    for (int level = 0; level < levels && fd >= 0; ++level) {
        if (level % 500 == 0) {
            const int file = ::openat(fd, "notes.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (file < 0 || ::write(file, data.constData(), size_t(data.size())) != data.size())
                std::perror("write");
            ::close(file);
        }
        if (::mkdirat(fd, name.constData(), 0755) != 0) {
            std::perror("mkdirat");
            ::close(fd);
            return false;
        }
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Child: one home scan with the model of the scanned tree, as the program makes it.
int scan(const QString& home)
{
    ScannedTree model;
    HomeFolderScanner::Options options;
    options.withheld = QStringList {};
    options.tree = &model;
    options.lastUsed = [] { return QHash<QString, QDateTime> {}; };
    QElapsedTimer timer;
    timer.start();
    const HomeScanResult result = HomeFolderScanner::scan(home, 1'000'000, options);
    std::printf("%.3f %.1f %lld %lld\n", double(timer.nsecsElapsed()) / 1e9, statusMB("VmHWM:"),
                (long long)result.scannedFileCount, (long long)model.size());
    return 0;
}

// Child: the program on `home` with no display, the Folders tab opened once
// its launch settled, until the tab has measured every folder of the home.
int foldersTab(int argc, char** argv, const QString& home)
{
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qunsetenv(variable);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    AppDelegate::Context context = AppDelegate::sharedContext();
    context.trayAvailable = [] { return false; };
    AppDelegate delegate(context);
    delegate.applicationDidFinishLaunching({QStringLiteral("sprylo"), QStringLiteral("--open-window"), QStringLiteral("home")});
    const auto wait = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    wait(3000);
    const double launched = statusMB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    context.navigator->show(AppDestination::of(SectionTab::storageExplore));
    FolderExplorer& explorer = delegate.storage().folders();
    wait(500);
    while ((explorer.isMeasuring() || explorer.items().isEmpty()) && timer.elapsed() < childTimeoutMs - 20'000)
        wait(100);
    const double measured = double(timer.nsecsElapsed()) / 1e9;
    wait(2000);
    std::printf("%.1f %.3f %.1f %.1f\n", launched, measured, statusMB("VmRSS:"), statusMB("VmHWM:"));
    delegate.applicationWillTerminate();
    return 0;
}

// Runs this program in a mode of its own and returns its one line of figures.
QList<double> runChild(const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(childTimeoutMs)) {
        child.kill();
        child.waitForFinished();
        return {};
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return {};
    QList<double> figures;
    for (const QByteArray& figure : child.readAllStandardOutput().trimmed().split(' '))
        figures.append(figure.toDouble());
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("--scan"))
        return scan(QFile::decodeName(argv[2]));
    if (mode == QLatin1String("--folders-tab"))
        return foldersTab(argc, argv, QFile::decodeName(argv[2]));

    QCoreApplication app(argc, argv);
    const int levels = argc > 1 ? std::atoi(argv[1]) : 10'000;
    const int longLevels = argc > 2 ? std::atoi(argv[2]) : 6'000;
    QTemporaryDir dir;
    struct Case {
        const char* title;
        QString home;
        int levels;
        QByteArray name;
    };
    const QList<Case> cases {{"one-letter names", dir.path() + QStringLiteral("/short"), levels, "d"},
                             {"255-character names", dir.path() + QStringLiteral("/long"), longLevels, QByteArray(255, 'n')}};
    int failed = 0;
    for (const Case& each : cases) {
        if (each.levels <= 0)
            continue;
        if (!makeChain(each.home, each.levels, each.name)) {
            std::fprintf(stderr, "could not lay out the chain\n");
            return 1;
        }
        std::printf("chain of %d folders, %s (deepest path %lld bytes)\n", each.levels, each.title,
                    (long long)(QFile::encodeName(each.home).size() + 9 + qsizetype(each.levels) * (each.name.size() + 1)));
        const QList<double> scanned = runChild({QStringLiteral("--scan"), each.home});
        if (scanned.size() == 4)
            std::printf("  home scan:   %8.3f s, peak %7.1f MB resident (%lld files, %lld folders in the model)\n", scanned[0],
                        scanned[1], (long long)scanned[2], (long long)scanned[3]);
        else
            std::printf("  home scan:   did not finish\n");
        const QList<double> tab = runChild({QStringLiteral("--folders-tab"), each.home});
        if (tab.size() == 4)
            std::printf("  Folders tab: %8.3f s to measure, %7.1f MB after launch, %7.1f MB after, peak %7.1f MB\n", tab[1],
                        tab[0], tab[2], tab[3]);
        else
            std::printf("  Folders tab: did not finish\n");
        std::fflush(stdout);
        if (each.name.size() == 1)
            failed += scanned.size() != 4 || scanned[0] >= 1.0 || scanned[1] >= 60.0;
        else
            failed += scanned.size() != 4;
        failed += tab.size() != 4 || tab[3] >= 150.0;
        // Too deep for QTemporaryDir to remove; rm walks by descriptors.
        ToolRunner::system().run(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), QStringLiteral("--"), each.home}, 600.0);
    }
    std::printf(failed ? "over budget\n" : "within budget\n");
    return failed ? 1 : 0;
}
