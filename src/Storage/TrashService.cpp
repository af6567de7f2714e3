#include "Storage/TrashService.h"

#include "Core/Log.h"
#include "Platform/FileNames.h"
#include "Platform/PlatformPaths.h"
#include "Platform/ResolvedPath.h"
#include "Platform/Trash.h"
#include "Storage/ChromeUpdateCopies.h"
#include "Storage/FileTreeWalker.h"
#include "Storage/PreciousItems.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo {

// ---------------------------------------------------------------------------
// Where items may move from

const QSet<QString>& TrashService::standardHomeFolders()
{
    static const QSet<QString> names {
        QStringLiteral("applications"), QStringLiteral("desktop"), QStringLiteral("documents"),
        QStringLiteral("downloads"), QStringLiteral("library"), QStringLiteral("movies"),
        QStringLiteral("music"), QStringLiteral("pictures"), QStringLiteral("public"),
        QStringLiteral(".trash"), QStringLiteral("templates"), QStringLiteral("videos"),
    };
    return names;
}

QStringList TrashService::allowedRootsOutsideHome()
{
    const QString copies = ChromeUpdateCopies::folder();
    return copies.isEmpty() ? QStringList {} : QStringList {copies};
}

namespace {

QStringList resolvedComponents(const QString& path)
{
    return ResolvedPath::components(ResolvedPath::resolved(path));
}

// Folders that never move as a whole: the XDG base folders, ~/.local, and
// the user's own folders (Desktop, Documents, … wherever the desktop puts them).
QList<QStringList> neverMovedFolders()
{
    QStringList paths {PlatformPaths::configHome(), PlatformPaths::dataHome(), PlatformPaths::cacheHome(),
                       PlatformPaths::stateHome(), PlatformPaths::home() + QStringLiteral("/.local")};
    for (const auto location : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
                                QStandardPaths::DownloadLocation, QStandardPaths::MusicLocation,
                                QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation,
                                QStandardPaths::TemplatesLocation, QStandardPaths::PublicShareLocation}) {
        const QString p = QStandardPaths::writableLocation(location);
        if (!p.isEmpty())
            paths << p;
    }
    QList<QStringList> out;
    for (const QString& p : paths)
        out << resolvedComponents(p);
    return out;
}

// Folders nothing directly inside of which moves (~/.local holds bin/, lib/,
// share/, state/ the way a Library holds its folders).
QList<QStringList> protectedParents()
{
    return {resolvedComponents(PlatformPaths::home() + QStringLiteral("/.local"))};
}

// Folders nothing anywhere below which moves: saved passwords and the Trash.
QList<QStringList> sealedFolders()
{
    const QString data = PlatformPaths::dataHome();
    return {resolvedComponents(data + QStringLiteral("/keyrings")), resolvedComponents(data + QStringLiteral("/kwalletd")),
            resolvedComponents(Trash::homeTrash())};
}

bool isVolumeTrashName(const QString& name)
{
    return name == QLatin1String(".Trash") || name.startsWith(QLatin1String(".Trash-"));
}

} // namespace

bool TrashService::isSafeToTrash(const QString& path, const QStringList& allowedOutsideHome)
{
    const QStringList written = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& c : written) {
        if (c == QLatin1String(".") || c == QLatin1String(".."))
            return false;
    }
    if (written.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return false;
    const QString name = written.last();
    const QString standardized = ResolvedPath::standardized(path);
    const QStringList parent = resolvedComponents(standardized.left(standardized.lastIndexOf(QLatin1Char('/'))));
    const QStringList item = parent + QStringList {name};

    for (const QString& root : allowedOutsideHome) {
        if (!root.isEmpty() && parent == resolvedComponents(root))
            return true;
    }

    const QStringList home = resolvedComponents(PlatformPaths::home());
    if (PreciousItems::reason(standardized, PlatformPaths::home()))
        return false;
    for (const QString& c : item) {
        if (isVolumeTrashName(c))
            return false;
    }
    for (const QStringList& sealed : sealedFolders()) {
        if (ResolvedPath::startsWith(item, sealed))
            return false;
    }
    for (const QStringList& folder : neverMovedFolders()) {
        if (item == folder)
            return false;
    }
    if (!ResolvedPath::startsWith(parent, home))
        return false;
    for (const QStringList& p : protectedParents()) {
        if (parent == p)
            return false;
    }
    if (parent.size() > home.size())
        return true;
    return !standardHomeFolders().contains(name.toLower());
}

std::optional<QString> TrashService::refusal(const ReclaimableItem& item, const QList<InUseGuard::OpenApp>& runningApps,
                                             const OpenFiles& openFiles, const QString& home)
{
    const QString path = item.url.isLocalFile() ? item.url.toLocalFile() : QString();
    if (auto r = PreciousItems::reason(path, home))
        return r;
    if (!isSafeToTrash(path, allowedRootsOutsideHome()))
        return QStringLiteral("outside the folders Sprylo is allowed to touch");
    if (auto r = PreciousItems::reasonInside(path, home))
        return r;

    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return QStringLiteral("it’s a link to somewhere else, so it’s left alone");
        if (S_ISREG(st.st_mode) && item.modificationDate) {
            const qint64 now = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
            if (std::abs(now - item.modificationDate->toMSecsSinceEpoch()) > 1000)
                return QStringLiteral("it changed since Sprylo found it. Scan again");
        }
    }
    if (const auto app = InUseGuard::appUsing(path, runningApps))
        return QStringLiteral("%1 is open and may be using it. Quit %1, then try again").arg(app->name);
    if (const auto opener = openFiles.opener(path))
        return QStringLiteral("%1 has it open. Close it there, then try again").arg(*opener);
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Moving, emptying, measuring

TrashService::MoveResult TrashService::trashRecordingOrigin(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        // Still there, under a name that cannot be written back to reach it.
        if (FileNames::isUnspellable(path))
            return {StorageError::trashFailed(QStringLiteral("Its name isn’t valid UTF-8, so Sprylo can’t move it and it stays where it is. Renaming it in your file manager fixes that.")), true};
        return {StorageError::trashFailed(QStringLiteral("It’s no longer there.")), true};
    }
    const Trash::MoveResult moved = Trash::moveToTrash(path);
    if (!moved.ok())
        return {StorageError::trashFailed(Trash::message(moved)), true};
    return {std::nullopt, true};
}

std::optional<StorageError> TrashService::emptyTrash()
{
    QString detail;
    if (Trash::emptyHomeTrash(&detail))
        return std::nullopt;
    qCWarning(log::trash()).noquote() << "Could not empty the Trash:" << detail;
    return StorageError::trashFailed(QStringLiteral("Sprylo couldn’t empty the Trash."));
}

std::optional<uint64_t> TrashService::trashSize()
{
    const QByteArray trash = QFile::encodeName(Trash::homeTrash());
    struct stat st {};
    if (::lstat(trash.constData(), &st) != 0)
        return errno == ENOENT ? std::optional<uint64_t>(0) : std::nullopt;
    if (!S_ISDIR(st.st_mode) || ::access(trash.constData(), R_OK | X_OK) != 0)
        return std::nullopt;
    return FileTreeWalker::allocatedSize(Trash::homeTrash());
}

QStringList TrashService::hiddenItemNames()
{
    QStringList names;
    const QDir files(Trash::homeTrash() + QStringLiteral("/files"));
    for (const QString& name : files.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".DS_Store"))
            names << name;
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------------------
// A run of moves

namespace {

QThreadPool& trashPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

// The state of one run; lives on the main thread until the run ends.
class TrashRun : public QObject {
public:
    QList<ReclaimableItem> items;
    std::optional<QList<InUseGuard::OpenApp>> runningApps;
    OpenFiles openFiles;
    TrashService::EventHandler onEvent;
    TrashService::Completion onFinished;
    TrashService::Mover mover;
    QString home;
    TrashService::Outcome outcome;
    qsizetype next = 0;

    void emitEvent(TrashService::Event::Kind kind, const ReclaimableItem& item, const QString& reason = {})
    {
        if (onEvent)
            onEvent(TrashService::Event {kind, item, reason});
    }

    void finish()
    {
        if (onFinished)
            onFinished(outcome);
        deleteLater();
    }

    void moveNext()
    {
        if (next >= items.size()) {
            finish();
            return;
        }
        const ReclaimableItem item = items.at(next++);
        emitEvent(TrashService::Event::Kind::started, item);
        const auto apps = runningApps;
        const OpenFiles open = openFiles;
        const QString homeFolder = home;
        const TrashService::Mover move = mover;
        QtConcurrent::run(&trashPool(), [item, apps, open, homeFolder, move]() -> TrashService::MoveResult {
            const QList<InUseGuard::OpenApp> running = apps ? *apps : InUseGuard::runningApps();
            if (auto reason = TrashService::refusal(item, running, open, homeFolder))
                return {StorageError::trashFailed(*reason), true};
            return move(item.url.toLocalFile());
        }).then(this, [this, item](const TrashService::MoveResult& result) { finishItem(item, result); });
    }

    void finishItem(const ReclaimableItem& item, const TrashService::MoveResult& result)
    {
        if (!result.error) {
            outcome.movedBytes += item.bytes;
            emitEvent(TrashService::Event::Kind::moved, item);
            ++outcome.movedCount;
            outcome.canPutBack = outcome.canPutBack && result.canPutBack;
        } else if (result.error->kind == StorageError::Kind::cancelled) {
            emitEvent(TrashService::Event::Kind::failed, item, QStringLiteral("Cancelled"));
            finish();
            return;
        } else {
            const QString message = result.error->localizedDescription();
            const QString path = item.url.toLocalFile();
            const QString shown = item.label ? *item.label : item.url.fileName();
            outcome.failures << shown + QStringLiteral(": ") + message;
            qCCritical(log::trash(), "Could not trash %s: %s", qUtf8Printable(path), qUtf8Printable(message));
            emitEvent(TrashService::Event::Kind::failed, item, message);
        }
        moveNext();
    }
};

} // namespace

void TrashService::moveToTrash(const QList<ReclaimableItem>& items,
                               std::optional<QList<InUseGuard::OpenApp>> runningApps,
                               std::optional<OpenFiles> openFiles,
                               EventHandler onEvent, Completion onFinished, Mover mover)
{
    auto* run = new TrashRun;
    run->items = items;
    run->runningApps = std::move(runningApps);
    run->onEvent = std::move(onEvent);
    run->onFinished = std::move(onFinished);
    run->mover = mover ? std::move(mover) : Mover(&TrashService::trashRecordingOrigin);
    run->home = PlatformPaths::home();
    // Events always arrive after this call returns, from the event loop.
    const auto start = [run] {
        QMetaObject::invokeMethod(run, [run] {
            if (run->items.isEmpty())
                run->finish();
            else
                run->moveNext();
        }, Qt::QueuedConnection);
    };
    if (openFiles) {
        run->openFiles = std::move(*openFiles);
        start();
        return;
    }
    // The open-file map is gathered once per run, before anything else.
    QtConcurrent::run(&trashPool(), [] { return OpenFiles::current(); })
        .then(run, [run, start](const OpenFiles& open) {
            run->openFiles = open;
            start();
        });
}

} // namespace sprylo
