/*
 * Indexes the .desktop files of a list of folders and finds entries by id, by path or by the
 * window they belong to. Earlier folders take precedence over later ones. The index is built on
 * first use and then shared as a read-only snapshot behind a mutex, so a reader keeps its snapshot
 * while refreshIfChanged() puts a new one in place. Changes on disk show up in the index only
 * after refreshIfChanged() is called.
 */
#include "Platform/DesktopEntries.h"

#include "Platform/PlatformPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace sprylo {

QStringList DesktopEntries::defaultFolders()
{
    QStringList dataFolders {PlatformPaths::dataHome()};
    dataFolders << PlatformPaths::dataDirs();
    const QStringList extra {
        PlatformPaths::dataHome() + QStringLiteral("/flatpak/exports/share"),
        QStringLiteral("/var/lib/flatpak/exports/share"),
        QStringLiteral("/var/lib/snapd/desktop"),
    };
    // The data folders may already list these; such a folder keeps its earlier, higher place.
    for (const QString& folder : extra)
        if (!dataFolders.contains(folder))
            dataFolders << folder;
    QStringList folders;
    for (const QString& folder : std::as_const(dataFolders)) {
        // Cleaning makes "/usr/share/" and "/usr/share" the same folder, so it is not scanned
        // twice, and gives entryAt() a prefix without doubled slashes.
        const QString applications = QDir::cleanPath(folder + QStringLiteral("/applications"));
        if (!folders.contains(applications))
            folders << applications;
    }
    return folders;
}

DesktopEntries::DesktopEntries(QStringList applicationFolders)
    : m_folders(std::move(applicationFolders))
{
}

// Subfolders become part of the id: "kde/foo.desktop" below the folder gives "kde-foo". The 8 is
// the length of ".desktop".
QString DesktopEntries::idFor(const QString& folder, const QString& path)
{
    QString relative = QDir(folder).relativeFilePath(path);
    if (relative.endsWith(QLatin1String(".desktop")))
        relative.chop(8);
    return relative.replace(QLatin1Char('/'), QLatin1Char('-'));
}

QHash<QString, QDateTime> DesktopEntries::stamps() const
{
    QHash<QString, QDateTime> result;
    for (const QString& folder : m_folders) {
        // A folder's time moves when a file in it is added, removed or renamed, so subfolders are
        // included. A folder that does not exist gets an invalid time, and its later creation then
        // counts as a change.
        QDateTime latest = QFileInfo(folder).lastModified();
        QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            latest = std::max(latest, it.fileInfo().lastModified());
        }
        result.insert(folder, latest);
    }
    return result;
}

std::shared_ptr<const DesktopEntries::Index> DesktopEntries::build() const
{
    auto index = std::make_shared<Index>();
    // Taken before the scan: a change made while scanning then differs from these stamps, and the
    // next refresh builds again.
    index->stamps = stamps();
    QSet<QString> seen;
    for (const QString& folder : m_folders) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        // Two files in one folder can share an id, as "a-b.desktop" and "a/b.desktop" do. Sorting
        // makes the same one win on every build.
        files.sort();
        for (const QString& file : std::as_const(files)) {
            const QString id = idFor(folder, file);
            if (seen.contains(id))
                continue;
            auto entry = DesktopEntry::load(file);
            if (!entry)
                continue; // malformed: a lower folder may still provide the id
            // Marked before the hidden check, so a hidden entry in a higher folder also masks the
            // entry with its id in lower ones.
            seen.insert(id);
            if (entry->hidden())
                continue;
            entry->id = id;
            index->byId.insert(id, std::move(*entry));
        }
    }
    indexForWindows(*index);
    return index;
}

namespace {

// Programs that start other programs: an Exec line naming one says nothing
// of which application a window is.
bool isLauncher(const QString& program)
{
    static const QSet<QString> launchers {
        QStringLiteral("env"),        QStringLiteral("sh"),       QStringLiteral("bash"),     QStringLiteral("dash"),
        QStringLiteral("flatpak"),    QStringLiteral("snap"),     QStringLiteral("gjs"),      QStringLiteral("node"),
        QStringLiteral("electron"),   QStringLiteral("java"),     QStringLiteral("perl"),     QStringLiteral("ruby"),
        QStringLiteral("wine"),       QStringLiteral("mono"),     QStringLiteral("xdg-open"), QStringLiteral("gtk-launch"),
        QStringLiteral("kioclient5"), QStringLiteral("exo-open"), QStringLiteral("sudo"),     QStringLiteral("pkexec"),
    };
    return launchers.contains(program) || program.startsWith(QLatin1String("python"));
}

} // namespace

void DesktopEntries::indexForWindows(Index& index)
{
    // The first id to claim a name keeps it, and a hash has no fixed order; sorting makes the
    // winner the same each time.
    QStringList ids = index.byId.keys();
    ids.sort();
    for (const QString& id : std::as_const(ids)) {
        const DesktopEntry& entry = index.byId[id];
        if (!entry.isApplication())
            continue;
        if (const auto cls = entry.startupWMClass(); cls && !cls->isEmpty() && !index.byWindowClass.contains(cls->toLower()))
            index.byWindowClass.insert(cls->toLower(), id);
        if (!index.byLowerId.contains(id.toLower()))
            index.byLowerId.insert(id.toLower(), id);
        if (const auto exec = entry.execArguments(); exec && !exec->isEmpty()) {
            // "/usr/bin/Gedit" is filed as "gedit". The name is lowered before isLauncher(), whose
            // list is in lower case.
            const QString program = exec->first().section(QLatin1Char('/'), -1).toLower();
            if (!program.isEmpty() && !isLauncher(program) && !index.byProgram.contains(program))
                index.byProgram.insert(program, id);
        }
    }
    // "org.gnome.gedit" for the window class "Gedit", where no other id is it.
    for (const QString& id : std::as_const(ids)) {
        if (!index.byId[id].isApplication() || !id.contains(QLatin1Char('.')))
            continue;
        const QString last = id.section(QLatin1Char('.'), -1).toLower();
        if (!last.isEmpty() && !index.byLowerId.contains(last))
            index.byLowerId.insert(last, id);
    }
}

std::optional<DesktopEntry> DesktopEntries::entryForWindow(const QString& instance, const QString& windowClass,
                                                           const QString& program) const
{
    // Holding the snapshot here keeps its hashes alive through all the lookups, even if a refresh
    // replaces the index meanwhile.
    const auto idx = index();
    const auto find = [&](const QHash<QString, QString>& names, const QString& name) -> std::optional<DesktopEntry> {
        if (name.isEmpty())
            return std::nullopt;
        const auto id = names.constFind(name.toLower());
        if (id == names.constEnd())
            return std::nullopt;
        return idx->byId.value(*id);
    };
    // Goes from the most explicit match to the weakest: the class an entry declares, then its id,
    // then its program. The program must come as a bare file name, since the keys hold no folder.
    for (const QString& name : {windowClass, instance})
        if (auto e = find(idx->byWindowClass, name))
            return e;
    for (const QString& name : {windowClass, instance})
        if (auto e = find(idx->byLowerId, name))
            return e;
    if (!isLauncher(program.toLower()))
        if (auto e = find(idx->byProgram, program))
            return e;
    return std::nullopt;
}

std::shared_ptr<const DesktopEntries::Index> DesktopEntries::index() const
{
    // The lock is held while building, so callers arriving together wait for one build instead of
    // each making their own.
    QMutexLocker lock(&m_mutex);
    if (!m_index)
        m_index = build();
    return m_index;
}

void DesktopEntries::refreshIfChanged() const
{
    // The folders are walked before locking, so readers are not held up when nothing has changed.
    const auto current = stamps();
    QMutexLocker lock(&m_mutex);
    if (m_index && m_index->stamps == current)
        return;
    m_index = build();
}

std::optional<DesktopEntry> DesktopEntries::entry(const QString& id) const
{
    const auto idx = index();
    const auto it = idx->byId.constFind(id);
    if (it == idx->byId.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<DesktopEntry> DesktopEntries::entryAt(const QString& path) const
{
    const QString clean = QDir::cleanPath(path);
    for (const QString& folder : m_folders) {
        if (!clean.startsWith(folder + QLatin1Char('/')))
            continue;
        // The id may belong to a file in a higher folder, so the path is compared too. A file
        // masked that way is loaded directly below.
        if (auto e = entry(idFor(folder, clean)); e && e->path == clean)
            return e;
    }
    auto e = DesktopEntry::load(clean);
    if (e) {
        // Only the last suffix is dropped, so "org.gnome.gedit.desktop" gives "org.gnome.gedit".
        e->id = QFileInfo(clean).completeBaseName();
        if (e->hidden())
            return std::nullopt;
    }
    return e;
}

QList<DesktopEntry> DesktopEntries::entries() const
{
    const auto idx = index();
    QStringList ids = idx->byId.keys();
    ids.sort();
    QList<DesktopEntry> result;
    for (const QString& id : std::as_const(ids))
        result << idx->byId.value(id);
    return result;
}

} // namespace sprylo
