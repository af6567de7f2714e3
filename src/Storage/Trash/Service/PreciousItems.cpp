#include "Storage/Trash/Service/PreciousItems.h"

#include "Core/AppNames.h"
#include "Platform/FileNames.h"
#include "Platform/ResolvedPath.h"

#include <QFile>

#include <atomic>

#include <fts.h>
#include <sys/stat.h>

namespace sprylo::PreciousItems {

namespace {

struct Ending {
    QLatin1String ending;
    QString reason;
};

const QList<Ending>& libraryEndings()
{
    static const QList<Ending> endings {
        {QLatin1String(".photoslibrary"), QStringLiteral("This is your Photos library. Remove photos in Photos instead.")},
        {QLatin1String(".musiclibrary"),
         QStringLiteral("This is a media library from one of Apple’s apps. Remove items in that app instead.")},
        {QLatin1String(".tvlibrary"), QStringLiteral("This is your TV library. Remove items in the TV app instead.")},
        {QLatin1String(".imovielibrary"),
         QStringLiteral("This is an iMovie library, with your projects and footage. Remove them in iMovie instead.")},
        {QLatin1String(".fcpbundle"),
         QStringLiteral("This is a Final Cut Pro library, with your projects and footage. Remove them in Final Cut Pro instead.")},
        {QLatin1String(".lrcat"),
         QStringLiteral("This is a Lightroom catalog, which holds your edits. Manage it in Lightroom instead.")},
        {QLatin1String(".lrlibrary"),
         QStringLiteral("This is a Lightroom library, which holds your photos and edits. Manage it in Lightroom instead.")},
    };
    return endings;
}

std::optional<QString> endingReason(const QString& lowerName)
{
    for (const Ending& e : libraryEndings()) {
        if (lowerName.endsWith(e.ending))
            return e.reason;
    }
    return std::nullopt;
}

const QString& macOSText()
{
    static const QString text = QStringLiteral(
        "This is the system’s own data. Moving it can stop parts of your computer from working, so Sprylo won’t move it.");
    return text;
}

QStringList split(const char* path)
{
    return QString::fromUtf8(path).split(QLatin1Char('/'));
}

struct LibraryPlace {
    QStringList below; // components below the Library, lower-case
    QString reason;
};

const QList<LibraryPlace>& libraryPlaces()
{
    static const QList<LibraryPlace> places = [] {
        QList<LibraryPlace> list {
            {split("application support/addressbook"), QStringLiteral("These are your contacts. Remove them in Contacts instead.")},
            {split("calendars"), QStringLiteral("These are your calendars and events. Remove them in Calendar instead.")},
            {split("safari"), QStringLiteral("This is Safari’s data, such as bookmarks and history. Clear it in Safari instead.")},
            {split("autosave information"), QStringLiteral("These are unsaved changes to your documents. Sprylo won’t move them.")},
        };
        for (const char* p : {"accounts", "application support/clouddocs", "application support/fileprovider",
                              "application support/callhistorydb", "application support/knowledge", "biome", "daemon containers",
                              "homekit", "identityservices", "passes", "photos", "sharing", "shortcuts", "suggestions"})
            list.append({split(p), macOSText()});
        return list;
    }();
    return places;
}

const QList<QStringList>& clearableAppleData()
{
    static const QList<QStringList> list {
        split("containers/com.apple.mail/data/library/mail downloads"),
        split("group containers/k36bkf7t3d.group.com.apple.configurator/library/caches/firmware"),
    };
    return list;
}

struct AppleApp {
    QLatin1String ending;
    QString reason;
};

const QList<AppleApp>& appleApps()
{
    static const QString memos = QStringLiteral("These are your voice memos. Remove them in Voice Memos instead.");
    static const QList<AppleApp> apps {
        {QLatin1String("com.apple.notes"), QStringLiteral("These are your notes. Remove them in Notes instead.")},
        {QLatin1String("com.apple.reminders"), QStringLiteral("These are your reminders. Remove them in Reminders instead.")},
        {QLatin1String("com.apple.voicememos"), memos},
        {QLatin1String("com.apple.voicememos.shared"), memos},
        {QLatin1String("com.apple.stickies"), QStringLiteral("These are your Stickies notes. Remove them in Stickies instead.")},
        {QLatin1String("com.apple.freeform"), QStringLiteral("These are your Freeform boards. Remove them in Freeform instead.")},
        {QLatin1String("com.apple.journal"), QStringLiteral("These are your journal entries. Remove them in Journal instead.")},
    };
    return apps;
}

// Both written forms of a folder: as given and with its links resolved.
QList<QStringList> forms(const QString& path, const ResolvedPath::FolderTable& folders)
{
    QList<QStringList> out {components(ResolvedPath::standardized(path))};
    const QStringList resolved = components(folders.resolved(path));
    if (resolved != out.first())
        out.append(resolved);
    return out;
}

// The components below the Library when the item lies in one of its
// folders (the deepest folder that holds it wins); otherwise absent.
std::optional<QStringList> belowLibrary(const QStringList& item, const QList<Places::Entry>& folders)
{
    std::optional<QStringList> best;
    int bestLength = -1;
    for (const Places::Entry& folder : folders) {
        if (folder.path.size() > bestLength && ResolvedPath::startsWith(item, folder.path)) {
            bestLength = int(folder.path.size());
            best = QStringList {folder.text} + item.mid(folder.path.size());
        }
    }
    return best;
}

QString stripFileEnding(const QString& component)
{
    for (const char* ending : {".plist", ".savedstate", ".binarycookies"}) {
        if (component.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return component.left(component.size() - int(qstrlen(ending)));
    }
    return component;
}

} // namespace

QStringList components(const QString& path)
{
    return ResolvedPath::components(path.toLower());
}

std::optional<QString> macOSDataReason(const QStringList& below)
{
    if (below.isEmpty())
        return std::nullopt;
    if (below.first() == QLatin1String("caches") || below.first() == QLatin1String("logs"))
        return std::nullopt;
    for (const QStringList& clearable : clearableAppleData()) {
        if (ResolvedPath::startsWith(below, clearable))
            return std::nullopt;
    }
    for (const LibraryPlace& place : libraryPlaces()) {
        if (ResolvedPath::startsWith(below, place.below))
            return place.reason;
    }
    for (const QString& component : below) {
        const QString identifier = stripFileEnding(component);
        if (!AppNames::isApple(identifier))
            continue;
        for (const AppleApp& app : appleApps()) {
            if (identifier.endsWith(app.ending))
                return app.reason;
        }
        return macOSText();
    }
    return std::nullopt;
}

namespace {
std::atomic<quint64> placesMade {0};
} // namespace

quint64 Places::made()
{
    return placesMade.load(std::memory_order_relaxed);
}

Places Places::of(const QString& home, const ResolvedPath::FolderTable& folders)
{
    return of(ProtectedPlaces(home), folders);
}

Places Places::of(const ProtectedPlaces& protectedPlaces, const ResolvedPath::FolderTable& folders)
{
    placesMade.fetch_add(1, std::memory_order_relaxed);
    Places places;
    places.home = forms(protectedPlaces.home(), folders);
    QList<const ProtectedPlaces::Place*> supportFolders;
    for (const ProtectedPlaces::Place& place : protectedPlaces.places()) {
        if (!place.preciousReason.isEmpty()) {
            const QStringList below = components(place.below);
            for (const QStringList& base : forms(place.folder, folders))
                places.homePlaces.append({base + below, place.preciousReason});
        }
        for (const QString& kind : place.dataKinds) {
            for (const QStringList& form : forms(place.path(), folders))
                places.libraryFolders.append({form, kind});
        }
        if (place.dataKinds.contains(QLatin1String("application support")))
            supportFolders.append(&place);
    }
    places.insidePlaces = places.homePlaces;
    for (const LibraryPlace& place : libraryPlaces()) {
        if (place.below.first() != QLatin1String("application support"))
            continue; // the other places have no counterpart here
        for (const ProtectedPlaces::Place* folder : std::as_const(supportFolders)) {
            for (const QStringList& b : forms(folder->path(), folders))
                places.insidePlaces.append({b + place.below.mid(1), place.reason});
        }
    }
    return places;
}

bool Places::inHome(const QStringList& item) const
{
    for (const QStringList& h : home) {
        if (ResolvedPath::startsWith(item, h))
            return true;
    }
    return false;
}

QList<QStringList> itemForms(const QString& standardized, const QString& withResolvedParent)
{
    QList<QStringList> forms {components(standardized)};
    const QStringList parentResolved = components(withResolvedParent);
    if (parentResolved != forms.first())
        forms.append(parentResolved);
    return forms;
}

std::optional<QString> reason(const QList<QStringList>& itemForms, const Places& places)
{
    for (const QStringList& item : itemForms) {
        for (const QString& component : item) {
            if (auto r = endingReason(component))
                return r;
        }
        for (const Places::Entry& place : places.homePlaces) {
            if (ResolvedPath::startsWith(item, place.path))
                return place.text;
        }
        if (!places.inHome(item))
            continue;
        if (const auto below = belowLibrary(item, places.libraryFolders)) {
            if (auto r = macOSDataReason(*below))
                return r;
        }
    }
    return std::nullopt;
}

std::optional<QString> reason(const QString& path, const QString& home)
{
    const ResolvedPath::FolderTable folders;
    const QString standardized = ResolvedPath::standardized(path);
    return reason(itemForms(standardized, folders.withResolvedParent(standardized)), Places::of(home, folders));
}

namespace {

// Folders deeper than this below the item are listed but not entered, and a
// folder with more entries than the limit is given up on.
constexpr int maxEnteredLevel = 5;
constexpr int maxEntries = 100000;

std::optional<QString> libraryHeldIn(const QString& folder)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(folder);
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    char* roots[] = {const_cast<char*>(native.constData()), nullptr};
    FTS* fts = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR | FTS_NOSTAT, nullptr);
    if (fts == nullptr)
        return std::nullopt;
    std::optional<QString> found;
    int examined = 0;
    while (FTSENT* entry = ::fts_read(fts)) {
        if (entry->fts_level == 0 || entry->fts_info == FTS_DP)
            continue;
        if (++examined > maxEntries)
            break;
        const QString name = QFile::decodeName(QByteArray(entry->fts_name, int(entry->fts_namelen)));
        if (endingReason(name.toLower())) {
            found = QStringLiteral("It holds “%1”, which Sprylo won’t move. Move that out first, then try again.")
                        .arg(FileNames::visible(name));
            break;
        }
        if (entry->fts_level > maxEnteredLevel && entry->fts_info == FTS_D)
            ::fts_set(fts, entry, FTS_SKIP);
    }
    ::fts_close(fts);
    return found;
}

} // namespace

std::optional<QString> reasonInside(const QString& standardized, const Places& places)
{
    const QStringList item = components(standardized);
    if (places.inHome(item)) {
        for (const Places::Entry& place : places.insidePlaces) {
            if (item.size() < place.path.size() && ResolvedPath::startsWith(place.path, item))
                return place.text;
        }
    }
    return libraryHeldIn(standardized);
}

std::optional<QString> reasonInside(const QString& path, const QString& home)
{
    return reasonInside(ResolvedPath::standardized(path), Places::of(home, ResolvedPath::FolderTable()));
}

} // namespace sprylo::PreciousItems
