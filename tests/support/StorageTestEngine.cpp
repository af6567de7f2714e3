/*
 * Builds a storage engine on fixed or test-controlled inputs and measures real disk use with find,
 * du and df, so a test can compare the two. The constructor fills the services, sources and
 * options; `make()` turns them into an engine and has to come before `moveSelection()` and
 * `emptyTrash()`, which both use that engine. Each of those two prepares a plan, stops early when
 * there is nothing to commit, and otherwise hands the plan and `done` to the engine. The measuring
 * helpers need no engine: they run a child process, read a byte count from its last output line
 * and give 0 when it cannot be started.
 */
#include "StorageTestEngine.h"

#include "Core/Clock.h"
#include "Platform/ChildProcess.h"

#include "TestHome.h"

#include <QFile>

#include <sys/stat.h>

namespace sprylo::test {

StorageTestEngine::StorageTestEngine(const QString& home, QList<CleanupRule> rules)
    : impact(std::make_unique<ImpactLog>(std::nullopt, nullptr, QDateTime::currentDateTimeUtc()))
    , history(std::make_shared<DiskHistoryStore>(home + QStringLiteral("/history-under-test.json"), QTimeZone::utc()))
{
    services.clock = &Clock::system();
    // A plain pointer: the log is on the heap and `impact` owns it, so `impact` has to stay as it
    // is while an engine uses these services.
    services.impactLog = impact.get();
    sources.home = home;
    sources.history = history;
    sources.rules = [rules](const QString&) { return rules; };
    sources.toolCleanups = [] { return QList<ToolCleanup> {}; };
    sources.aiTools = [](const QString&) { return QList<AIToolUsage> {}; };
    sources.hasFullAccess = [] { return true; };
    sources.lastUsed = [] { return QHash<QString, QDateTime> {}; };
    // Captures the shared state and not `this`, so a worker that asks after the fixture is gone
    // still finds a live mutex and list. The list is copied before the lock is released.
    sources.inUse = {[shared = running.m_shared] {
                         const std::lock_guard<std::mutex> lock(shared->mutex);
                         return shared->apps;
                     },
                     [] { return QHash<int32_t, QString> {}; }};
    // Reads `volume` through `this` at each call, so a test can change the figures between two
    // reads. The fixture must therefore stay at its address while an engine may ask.
    sources.startupVolume = [this] { return volume; };
    sources.breakdownSources.installedBytes = [] { return std::optional<uint64_t>(0); };
    sources.breakdownSources.swapFiles = [] { return QList<SwapFiles::SwapFile> {}; };
    sources.breakdownSources.systemRoot = home + QStringLiteral("/no-system-folders");
    sources.otherTrashes = [] { return TestHome::ownOtherTrashes(); };
    sources.otherTrashPlaces = [] { return TestHome::ownOtherTrashPlaces(); };
    options = {.foldAwayMs = 40,
               .trashDebounceMs = 40,
               .emptiedShownMs = 300,
               .freeSpacePollMs = 10,
               .freeSpaceReads = 10,
               .remeasureDebounceMs = 40};
}

StorageTestEngine::RunningApps& StorageTestEngine::RunningApps::operator=(QList<InUseGuard::OpenApp> apps)
{
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->apps = std::move(apps);
    return *this;
}

StorageEngine& StorageTestEngine::make()
{
    // A second call replaces the engine, and references returned earlier then dangle. The new
    // engine is built before the old one is destroyed.
    m_engine = std::make_unique<StorageEngine>(services, sources, options);
    return *m_engine;
}

void StorageTestEngine::moveSelection(std::function<void(bool)> done)
{
    const auto plan = m_engine->prepareMoveSelection();
    // Both cases end before the question is put, so they leave no entry in `confirmationNotes`.
    if (!plan || plan->noCopyLeft) {
        if (done)
            done(false);
        return;
    }
    // Noted before the answer is looked at, so a declined question counts as asked too.
    confirmationNotes.append(plan->syncedNote);
    if (!confirms) {
        if (done)
            done(false);
        return;
    }
    m_engine->commitMove(*plan, std::move(done));
}

void StorageTestEngine::emptyTrash(std::function<void(std::optional<TrashBinController::Emptied>)> done)
{
    // As the page asks: about the Trash as it stands.
    m_engine->whenTrashRead([this, done = std::move(done)]() mutable {
        // Prepared inside the callback, since a plan made before the reading is current could
        // describe an older Trash.
        const auto plan = m_engine->prepareEmptyTrash();
        if (!plan || plan->refusal) {
            if (done)
                done(std::nullopt);
            return;
        }
        m_engine->commitEmptyTrash(*plan, std::move(done));
    });
}

CleanupRule fixedRule(const QString& id, const QStringList& paths, CleanupRule::Safety safety, std::optional<HoldingApp> heldBy)
{
    CleanupRule rule;
    rule.id = id;
    rule.title = id;
    rule.safety = safety;
    QList<QByteArray> natives;
    for (const QString& path : paths)
        natives << QFile::encodeName(path);
    // The rule ignores the folder it is given and returns the same list each time, already encoded
    // as the file system's bytes.
    rule.locate = [natives](const QString&) { return natives; };
    rule.heldBy = std::move(heldBy);
    return rule;
}

namespace {

// Lists the regular files with find and lets du add them up. Names travel separated by null bytes,
// so spaces and line breaks in them do no harm. With files taking 4096 and 8192 bytes, du's last
// line is "12288", a tab and "total", and 12288 is returned.
uint64_t duOfFiles(const QString& path, const QStringList& findOptions, const QStringList& duOptions)
{
    ChildProcess::Options options;
    options.output = ChildProcess::Channel::capture;
    ChildProcess find;
    if (!find.start(QStringLiteral("find"),
                    QStringList {path} + findOptions
                        + QStringList {QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-print0")},
                    options))
        return 0;
    find.waitForFinished(60000);
    const QByteArray files = find.output();
    // No files found means 0, with no need to start du.
    if (files.isEmpty())
        return 0;
    options.input = true;
    ChildProcess du;
    if (!du.start(QStringLiteral("du"),
                  duOptions
                      + QStringList {QStringLiteral("-c"), QStringLiteral("--block-size=1"), QStringLiteral("--files0-from=-")},
                  options))
        return 0;
    du.write(files);
    // du reads names until its input ends, so without this it would go on waiting for more.
    du.closeInput();
    du.waitForFinished(60000);
    const QList<QByteArray> lines = du.output().trimmed().split('\n');
    return lines.isEmpty() ? 0 : lines.last().split('\t').first().toULongLong(); // the "total" line
}

} // namespace

uint64_t duFiles(const QString& path)
{
    // With `-l` a file of 4096 bytes that has two names below the path counts as 8192.
    return duOfFiles(path, {}, {QStringLiteral("-l")});
}

uint64_t duFilesOnce(const QString& path)
{
    // Without `-l` du counts such a file once, as 4096, because all names go to a single du
    // process.
    return duOfFiles(path, {QStringLiteral("-xdev")}, {});
}

uint64_t du(const QList<QByteArray>& paths)
{
    // The paths go to du as their bytes (names that are not UTF-8 among them).
    ChildProcess::Options options;
    options.output = ChildProcess::Channel::capture;
    options.input = true;
    ChildProcess du;
    if (!du.start(QStringLiteral("du"),
                  {QStringLiteral("-s"), QStringLiteral("-x"), QStringLiteral("-c"), QStringLiteral("--block-size=1"),
                   QStringLiteral("--files0-from=-")},
                  options))
        return 0;
    QByteArray input;
    // Each path ends with a null byte, the separator that `--files0-from` expects.
    for (const QByteArray& path : paths)
        input += path + '\0';
    du.write(input);
    du.closeInput();
    du.waitForFinished(60000);
    const QList<QByteArray> lines = du.output().trimmed().split('\n');
    return lines.isEmpty() ? 0 : lines.last().split('\t').first().toULongLong(); // the "total" line
}

uint64_t du(const QStringList& paths)
{
    QList<QByteArray> native;
    for (const QString& path : paths)
        native << QFile::encodeName(path);
    return du(native);
}

uint64_t duEmptiable(const QString& trash)
{
    // Adds up the blocks of the Trash folder, files/ and info/ themselves. lstat does not follow
    // links, so a link in place of a folder adds nothing, nor does a missing one. `st_blocks`
    // counts units of 512 bytes: 8 blocks are 4096.
    uint64_t own = 0;
    for (const QString& folder : {trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")}) {
        struct stat st {};
        if (::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            own += uint64_t(st.st_blocks) * 512;
    }
    const uint64_t all = du(trash);
    // If du finds 20480 bytes and the three folders take 12288, 8192 is left. The comparison keeps
    // the unsigned subtraction from wrapping when the folders' sum is the larger.
    return all > own ? all - own : 0;
}

uint64_t dfAvailable(const QString& path)
{
    ChildProcess::Options options;
    options.output = ChildProcess::Channel::capture;
    ChildProcess df;
    // The `--` ends the options, so a path that starts with a dash is still read as a path.
    if (!df.start(QStringLiteral("df"),
                  {QStringLiteral("--output=avail"), QStringLiteral("--block-size=1"), QStringLiteral("--"), path}, options))
        return 0;
    df.waitForFinished(60000);
    const QList<QByteArray> lines = df.output().trimmed().split('\n');
    return lines.size() == 2 ? lines.last().trimmed().toULongLong() : 0; // under the "Avail" heading
}

} // namespace sprylo::test
