#include "Storage/Trash/Service/TrashGuard.h"

#include "Platform/FileNames.h"
#include "Platform/MountTable.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Trash.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace sprylo {

TrashGuard::TrashGuard(const QString& home, const QStringList& allowedOutsideHome)
{
    const QString userHome = PlatformPaths::home();
    const ProtectedPlaces userPlaces(userHome);
    if (ResolvedPath::standardized(home) != ResolvedPath::standardized(userHome)) {
        m_precious = PreciousItems::Places::of(ProtectedPlaces(home), m_folders);
        m_userPrecious = PreciousItems::Places::of(userPlaces, m_folders);
    } else {
        m_precious = PreciousItems::Places::of(userPlaces, m_folders);
    }
    const auto resolvedComponents = [this](const QString& path) { return ResolvedPath::components(m_folders.resolved(path)); };
    m_userHome = resolvedComponents(userHome);
    for (const QString& root : allowedOutsideHome) {
        if (!root.isEmpty())
            m_allowedRoots << resolvedComponents(root);
    }

    // The safe area keeps the places of the user's own home folder, each
    // compared with its links resolved: a link at the place itself is followed.
    for (const ProtectedPlaces::Place& place : userPlaces.places()) {
        if (place.guard == ProtectedPlaces::none)
            continue;
        const QStringList resolved = resolvedComponents(place.path());
        if (place.guard & ProtectedPlaces::itself)
            m_neverMoved << resolved;
        if (place.guard & ProtectedPlaces::entries)
            m_protectedParents << resolved;
        if (place.guard & ProtectedPlaces::tree)
            m_sealed << resolved;
        if (place.guard & ProtectedPlaces::nameInAnyCase)
            m_homeFolderNames.insert(place.name().toLower());
    }
}

TrashGuard::Item TrashGuard::writtenAt(const QString& path)
{
    Item item;
    const QStringList written = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    item.wellFormed = !written.isEmpty() && path.startsWith(QLatin1Char('/'));
    for (const QString& c : written) {
        if (c == QLatin1String(".") || c == QLatin1String(".."))
            item.wellFormed = false;
    }
    item.standardized = ResolvedPath::standardized(path);
    return item;
}

TrashGuard::Item TrashGuard::itemAt(const QString& path) const
{
    Item item = writtenAt(path);
    item.withResolvedParent = m_folders.withResolvedParent(item.standardized);
    const int slash = item.withResolvedParent.lastIndexOf(QLatin1Char('/'));
    item.name = item.withResolvedParent.mid(slash + 1);
    item.parent = ResolvedPath::components(item.withResolvedParent.left(std::max(slash, 0)));
    return item;
}

TrashGuard::Item TrashGuard::itemAt(const QString& path, const ListedItem& listed) const
{
    // Where the listing found it, its folder's links resolved then: the
    // path is not looked up again, now or ever.
    Item item = writtenAt(path);
    item.withResolvedParent = QFile::decodeName(listed.path());
    item.name = QFile::decodeName(listed.name);
    item.parent = ResolvedPath::components(QFile::decodeName(listed.folder));
    return item;
}

bool TrashGuard::isSafe(const QString& path) const
{
    return isSafe(itemAt(path), false);
}

bool TrashGuard::isSafe(const Item& item, bool knownNotPrecious) const
{
    if (!item.wellFormed)
        return false;
    for (const QStringList& root : m_allowedRoots) {
        if (item.parent == root)
            return true;
    }
    if (!knownNotPrecious) {
        const PreciousItems::Places& places = m_userPrecious ? *m_userPrecious : m_precious;
        if (PreciousItems::reason(PreciousItems::itemForms(item.standardized, item.withResolvedParent), places))
            return false;
    }
    const QStringList components = item.parent + QStringList {item.name};
    for (const QString& c : components) {
        if (ProtectedPlaces::isTrashName(c))
            return false;
    }
    for (const QStringList& sealed : m_sealed) {
        if (ResolvedPath::startsWith(components, sealed))
            return false;
    }
    for (const QStringList& folder : m_neverMoved) {
        if (components == folder)
            return false;
    }
    if (!ResolvedPath::startsWith(item.parent, m_userHome))
        return false;
    for (const QStringList& p : m_protectedParents) {
        if (item.parent == p)
            return false;
    }
    if (item.parent.size() > m_userHome.size())
        return true;
    return !m_homeFolderNames.contains(item.name.toLower());
}

namespace {

const QString outsideText = QStringLiteral("outside the folders Sprylo is allowed to touch");
const QString linkText = QStringLiteral("it’s a link to somewhere else, so it’s left alone");
const QString changedText = QStringLiteral("it changed after Sprylo listed it. Scan again");
const QString folderChangedText = QStringLiteral("the folder it’s in changed after Sprylo listed it. Scan again");

bool isLink(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

QString TrashGuard::unreachableReason(const QString& path)
{
    switch (FileNames::misread(path)) {
    case FileNames::Misread::itemName:
        return QStringLiteral(
            "Its name isn’t valid UTF-8, so Sprylo can’t move it and it stays where it is. Renaming it in your file manager fixes that.");
    case FileNames::Misread::folderName:
        return QStringLiteral(
            "The name of a folder it’s in isn’t valid UTF-8, so Sprylo can’t move it and it stays where it is. Renaming that folder in your file manager fixes that.");
    case FileNames::Misread::none: break;
    }
    return QStringLiteral("It’s no longer there.");
}

std::optional<QString> TrashGuard::placeRefusal(const QString& path) const
{
    const Item item = itemAt(path);
    if (auto r = PreciousItems::reason(PreciousItems::itemForms(item.standardized, item.withResolvedParent), m_precious))
        return r;
    if (!isSafe(item, !m_userPrecious))
        return outsideText;
    if (isLink(path))
        return linkText;
    return std::nullopt;
}

std::optional<QString> TrashGuard::refusal(const ReclaimableItem& reclaimable, const QList<InUseGuard::OpenApp>& runningApps,
                                           const OpenFiles& openFiles) const
{
    return judge(reclaimable, runningApps, openFiles).refusal;
}

TrashGuard::Verdict TrashGuard::judge(const ReclaimableItem& reclaimable, const QList<InUseGuard::OpenApp>& runningApps,
                                      const OpenFiles& openFiles, const QList<QByteArray>* mountPoints, RecentFolder* recent) const
{
    Verdict verdict;
    const auto refuse = [&verdict](const QString& reason) {
        verdict.refusal = reason;
        verdict.folder.reset();
        return verdict;
    };
    const QString path = reclaimable.url.isLocalFile() ? reclaimable.url.toLocalFile() : QString();
    const ListedItem& listed = reclaimable.listed;
    // A listed item is judged where it was listed; one that was not, by
    // its path as it stands (and it does not move).
    const Item item = listed.isValid() ? itemAt(path, listed) : itemAt(path);
    // The never-moved places are asked once: when the safe area judges by
    // the same home folder, it takes this answer.
    if (auto r = PreciousItems::reason(PreciousItems::itemForms(item.standardized, item.withResolvedParent), m_precious))
        return refuse(*r);
    if (!isSafe(item, !m_userPrecious))
        return refuse(outsideText);
    if (auto r = PreciousItems::reasonInside(item.standardized, m_precious))
        return refuse(*r);

    // What was never listed is not known to be what the user chose.
    if (!listed.isValid()) {
        struct stat st {};
        const bool gone = ::lstat(reclaimable.url.nativePath().constData(), &st) != 0 && errno == ENOENT;
        return refuse(gone ? unreachableReason(path) : changedText);
    }

    // The folder judged above, as it was listed: opened name by name from
    // "/" without following a link, and only when it is that folder. The
    // names are the listing's own bytes, so a name that is not UTF-8 is
    // reached as it is on disk.
    // The run's last folder is that folder for as long as it is open, and
    // it is taken only where the kernel names it by the path it was listed
    // at; the move checks that path again at each of its steps.
    const bool recentIsIt = recent && recent->handle && recent->path == listed.folder && recent->identity == listed.folderIdentity
        && recent->handle->currentPath() == listed.folder;
    if (recentIsIt) {
        verdict.folder = recent->handle;
    } else {
        if (recent)
            *recent = {};
        verdict.folder = listed.openFolder();
        if (!verdict.folder || verdict.folder->currentPath() != listed.folder) {
            const bool gone = !verdict.folder && errno == ENOENT;
            return refuse(gone ? unreachableReason(path) : folderChangedText);
        }
        if (recent)
            *recent = {listed.folder, listed.folderIdentity, verdict.folder};
    }

    struct stat st {};
    const std::optional<FileIdentity> there = FileIdentity::read(verdict.folder->descriptor(), listed.name.constData(),
                                                                 AT_SYMLINK_NOFOLLOW, &st);
    if (!there)
        return refuse(errno == ENOENT ? unreachableReason(path) : changedText);
    if (*there != listed.identity)
        return refuse(changedText);
    {
        if (S_ISLNK(st.st_mode) && !reclaimable.isLink)
            return refuse(linkText);
        if (!S_ISLNK(st.st_mode) && reclaimable.isLink)
            return refuse(changedText);
        if (S_ISREG(st.st_mode) && reclaimable.modificationDate) {
            const qint64 now = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
            if (std::abs(now - reclaimable.modificationDate->toMSecsSinceEpoch()) > 1000)
                return refuse(QStringLiteral("it changed since Sprylo found it. Scan again"));
        }
        // A mount would move along with it, and emptying the Trash would then reach into it.
        const QByteArray itemPath = listed.path();
        const QList<QByteArray> mounts = mountPoints ? MountTable::mountPointsWithin(itemPath, *mountPoints)
                                                     : MountTable::mountPointsWithin(itemPath);
        if (!mounts.isEmpty())
            return refuse(Trash::mountReason(mounts.first(), mounts.first() == itemPath));
    }
    // A copy of a duplicate goes only while a copy the user keeps is still
    // there as compared: a regular file, not a link to this one, neither
    // written nor changed since (its change time no program can set back).
    if (!reclaimable.copiesKept.isEmpty()
        && std::none_of(reclaimable.copiesKept.cbegin(), reclaimable.copiesKept.cend(),
                        [](const KeptCopy& copy) { return copy.listed.standing(copy.compared) == ListedItem::Standing::asRead; }))
        return refuse(
            QStringLiteral("the copy you’re keeping changed after Sprylo listed it, so no copy would be left. Scan again"));
    if (const auto app = InUseGuard::appUsing(item.withResolvedParent.toLower(), runningApps, m_folders))
        return refuse(QStringLiteral("%1 is open and may be using it. Quit %1, then try again").arg(FileNames::visible(app->name)));
    // The item is no link by now (or the link itself is moved), so its
    // parent resolved is where it lies.
    if (const auto opener = openFiles.openerOfForms({path, QDir::cleanPath(path), item.withResolvedParent}))
        return refuse(QStringLiteral("%1 has it open. Close it there, then try again").arg(FileNames::visible(*opener)));
    return verdict;
}

} // namespace sprylo
