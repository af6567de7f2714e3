#pragma once

#include "Core/BackgroundWork.h"
#include "Core/Clock.h"
#include "Core/FileWriteQueue.h"
#include "Core/ItemUrl.h"
#include "Platform/FileIdentity.h"
#include "Platform/ResolvedPath.h"
#include "Storage/Trash/Service/PreciousItems.h"
#include "Storage/Trash/Service/ProtectedPlaces.h"
#include "Storage/Trash/Service/TrashService.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace sprylo {

class FolderHandle;
class ScannedTree;
class TrashController;

// Browses a folder tree by size from a root (the home folder): a path from
// the root to the folder shown, that folder's entries, and the sizes of its
// subfolders and packages, measured in the background at most four at a
// time and sorted as they come. Folders the program may not read without
// access to the whole home folder are listed but never measured or entered.
// The root's measured map is kept in "home-folder-map.json" so it shows at
// once at the next start. An entry, or the folder shown, can go to the
// Trash: a prepare step checks it again and says what the question needs,
// a commit step moves it through the program's Trash road. Its row leaves
// when the storage model says it left the disk, as for any other move.
//
// The home Trash lies deep in the data folder (~/.local/share/Trash); it
// stands among the root's entries instead, as the desktop shows it, and the
// folders that hold it are measured without it: it counts once, as the Trash.
//
// Sizes come from the shared model of the scanned tree when it knows them,
// and every walk's folder totals go into it, so opening a folder measured
// before, by this explorer or by the home scan, is instant. A size is the
// entry's own: it is kept by the identity of the entry it was measured of
// and of the folder whose listing showed it, and the model is asked for the
// total of that very folder. Another file or folder under the name (one
// swapped in, or made at the freed inode number) starts unmeasured, and the
// total of a folder is the sum of what it lists now.
//
// What the user picked is what is acted on: each folder on the path and
// each entry is known by the device and inode it was listed with. A folder
// is entered, listed again, measured, shown in the file manager or offered
// for the Trash only when the way to it, name by name from the home folder
// and never through a link, still leads to that very folder or entry. When
// one was replaced meanwhile (by a link, or by another file or folder), the
// folder that holds it is listed again and `changedEntry` names it.
//
// Main thread only; the background work holds copies and shared owners
// only (the model's tree among them), so it may outlive the explorer.
class FolderExplorer : public QObject {
    Q_OBJECT
public:
    // One entry of a folder. An entry of a listing keeps its folder's path,
    // shared by every entry of that listing, and spells its URL when asked:
    // a folder of hundreds of thousands of entries would otherwise hold as
    // many URLs, most never looked at.
    struct Item {
        QString name;
        bool isFolder = false;         // a directory that is not a package
        std::optional<uint64_t> bytes; // none while not measured, always none when withheld
        bool isWithheld = false;
        bool isPackage = false; // a directory shown as one item (an application bundle, a library)
        // A plain file's names on the disk (hard links): one that has others
        // frees nothing when it goes, whatever it occupies.
        uint32_t links = 1;
        // When its size was measured (a plain file's: when it was listed);
        // each entry keeps its own, since a pass measures only what it
        // does not know. Not part of what makes two entries the same.
        QDateTime measuredAt;
        // The device and inode it was listed with; none for an entry that
        // was not listed (the restored map).
        std::optional<FileIdentity> identity;

        Item() = default;
        // An entry known by its URL (the restored map, names that are not UTF-8).
        Item(QUrl url, QString name, bool isFolder, std::optional<uint64_t> bytes, bool isWithheld);
        // An entry of the folder whose path, with a closing slash, is `folder`.
        Item(std::shared_ptr<const QString> folder, QString name, bool isFolder, std::optional<uint64_t> bytes, bool isWithheld);

        // The entry as listed.
        QUrl url() const;
        // What moving it to the Trash and emptying the Trash would free: a
        // folder's size (which counts a file only where all its names lie),
        // a plain file's own, or nothing for a file with other names.
        uint64_t freedBytes() const { return links > 1 ? 0 : bytes.value_or(0); }
        bool isDirectory() const { return isFolder || isPackage; }
        // Whether this is the entry at `url`; cheap for a name that differs.
        bool isAt(const QUrl& url, const QString& fileName) const;
        bool operator==(const Item& other) const;

    private:
        QUrl m_url;
        std::shared_ptr<const QString> m_folder;
    };

    // A size measured before, and when, of one folder or package as it was
    // listed: the folder whose listing showed it and the entry itself, each
    // by its identity, and where it was (to forget it when something there
    // changes). A size is given only to that very entry in that very folder:
    // another file or folder under the name, or the entry listed again in
    // another folder, starts unmeasured.
    struct SizeKey {
        FileIdentity folder;
        FileIdentity item;
        bool operator==(const SizeKey&) const = default;
    };
    struct KnownSize {
        uint64_t bytes = 0;
        QDateTime measuredAt;
        QUrl url;
    };

    struct Progress {
        int done = 0;
        int total = 0;
        bool operator==(const Progress&) const = default;
    };

    struct HomeMap {
        QList<Item> items;    // the root's entries with a size, not withheld
        QDateTime measuredAt; // when its oldest size was measured
        QStringList withheld; // sorted
        bool operator==(const HomeMap&) const = default;
    };

    struct Options {
        std::shared_ptr<ScannedTree> tree;   // shared model of the scanned tree; none: sizes of its own only
        std::function<bool()> hasFullAccess; // default: the platform's answer
        const Clock* clock = nullptr;        // required: what a measurement is dated by
        TrashController* trash = nullptr;    // the program's Trash road; none: nothing moves
        InUseGuard::Source inUse;            // running applications; each function left out: the system's
        FileWriteQueue* writes = nullptr;    // where the home map's file is written; none: at once
    };

    // What moving one entry would meet, checked just before the question:
    // another check or move under way, the reason it may not move now, or
    // the synced folder it lies in. An entry found changed since it was
    // listed is not checked further: the explorer lists its folder again.
    struct MoveCheck {
        Item item;
        bool isBusy = false;
        std::optional<QString> refusal;
        std::optional<QString> syncedFolder;
        bool changed = false;
    };

    static constexpr int concurrentWalks = 4;

    // Lists nothing yet; restores the home map from `cacheFile` when it fits
    // this root and the withheld set in force.
    FolderExplorer(const QString& root, std::optional<QStringList> withheld, std::optional<QString> cacheFile, const Clock& clock,
                   QObject* parent = nullptr);
    FolderExplorer(const QString& root, std::optional<QStringList> withheld, std::optional<QString> cacheFile, Options options,
                   QObject* parent = nullptr);
    ~FolderExplorer() override;

    const QUrl& root() const { return m_root; }
    const QList<QUrl>& path() const { return m_path; }
    const QList<Item>& items() const { return m_items; }
    bool isMeasuring() const { return m_isMeasuring; }
    const QList<QUrl>& inFlight() const { return m_inFlight; }
    const std::optional<Progress>& progress() const { return m_progress; }
    const std::optional<HomeMap>& homeMap() const { return m_homeMap; }
    // The path forms of the folders kept out of measuring (empty with access to the whole home folder).
    const QSet<QString>& withheldPaths() const { return m_withheldPaths; }
    // Why the folder shown lists nothing once its listing ended: it is no
    // longer there, or it may not be read. None while it lists, or lists entries.
    enum class ListingProblem { missing, unreadable };
    const std::optional<ListingProblem>& listingProblem() const { return m_listingProblem; }
    // The last entry found changed since it was listed (a folder on the
    // path, or an entry of the folder shown), whose folder was listed again;
    // none again once the user opens, goes back or measures again. Set
    // before the path is cut above a changed folder: a change of the path
    // with an entry named here is the explorer's, not the user's.
    const std::optional<QUrl>& changedEntry() const { return m_changedEntry; }

    QUrl current() const;
    // The folder shown, as an entry to act on: its size is its measured
    // total, none while that is not known.
    Item shownFolder() const;
    // What the folder shown holds, as measured (each file once, where all
    // its names lie; its own blocks too); while that is not known, the sum
    // of its entries' sizes known so far.
    uint64_t totalBytes() const;
    // The measured total alone, and when it was measured.
    std::optional<uint64_t> measuredTotal() const;
    // What the folder map should draw: the home map at the root, else the
    // listing once every entry that can be measured has its size.
    std::optional<QList<Item>> mapItems() const;
    std::optional<QString> measuringStatus() const;

    // Opens a folder inside the one shown (an entry of it, or deeper).
    void open(const QUrl& folder);
    void goBack(const QUrl& folder);
    void load();
    void measureAgain();
    // Items left the disk, by whatever road: their rows go at once, their
    // sizes and their folders' are forgotten and measured again.
    void itemsWereRemoved(const QList<ItemUrl>& urls);
    // What these folders hold changed (the Trash took something in): their
    // sizes and their folders' are forgotten and measured again.
    void foldersChanged(const QList<QUrl>& urls);
    // The Trash was emptied: what the page said could be put back from it no longer can.
    void trashWasEmptied();

    // The entry being checked or moved; at most one at a time.
    const std::optional<QUrl>& moving() const { return m_moving; }
    // Checks the entry again off the main thread (the running applications,
    // every other process's open files); `done` gets the answer.
    void prepareMove(const Item& item, std::function<void(const MoveCheck&)> done);
    // Moves the checked entry once the user agreed; `done` gets the run's
    // outcome, or none when no run started (the check forbids it, another
    // move runs, or there is no Trash road).
    void commitMove(const MoveCheck& check, std::function<void(const std::optional<TrashService::Outcome>&)> done = {});

    // Checks off the main thread that the entry, or a folder on the path, is
    // still the one listed; `done` learns whether it is. When it is not, the
    // folder that holds it is listed again, as `changedEntry` says.
    void checkUnchanged(const Item& item, std::function<void(bool unchanged)> done);

    // Whether the explorer may offer to move the item to the Trash.
    static bool canMoveToTrash(const QUrl& url, const QString& home);
    // The same for one of many entries of a home folder, against what they
    // share, read once: its places, the folders resolved on the way, and the
    // precious places read through that table.
    static bool canMoveToTrash(const QUrl& url, const ProtectedPlaces& places, const ResolvedPath::FolderTable& folders,
                               const PreciousItems::Places& precious);
    // The cloud drive that holds the item, by name, or none.
    static std::optional<QString> cloudDrive(const QUrl& url, const QString& home);

    // Blocks until the background listing and walks are done and their
    // results published (tests).
    void waitForIdle();

Q_SIGNALS:
    void pathChanged();
    void itemsChanged();
    void isMeasuringChanged();
    void inFlightChanged();
    void progressChanged();
    void homeMapChanged();
    void movingChanged();
    void changedEntryChanged();
    void trashEmptied();

private:
    // One folder or entry to measure, as listed.
    struct Pending {
        QUrl url;
        std::optional<FileIdentity> identity;
    };
    // One step of the way from the root down to a folder or an entry: its
    // names below the step before, and what it was listed as; until that is
    // known (a folder opened from the restored map, or from a listing whose
    // entry was not looked up yet), the listing it was picked from.
    struct Step {
        QByteArray relative;
        std::optional<FileIdentity> identity;
        QList<Item> pickedFrom;
        QUrl url;
    };
    struct Way {
        QByteArray root;
        QList<Step> steps;
    };
    // Where following a way ended: the last folder reached, held open, or
    // why not; the step found changed (a link, no folder, or another folder
    // than the one listed); what each step reached was.
    struct Reached {
        std::shared_ptr<const FolderHandle> folder;
        int error = 0;
        qsizetype changedAt = -1;
        QList<FileIdentity> identities;
    };
    // Each folder on the path beside its URL: what it was listed as, and
    // until that is known, the listing it was picked from.
    struct Level {
        std::optional<FileIdentity> identity;
        QList<Item> pickedFrom;
    };
    // What measuring one folder or package found: its size, or the step of
    // the way to it that is no longer what was listed.
    struct Measured {
        uint64_t bytes = 0;
        qsizetype changedAt = -1;
    };
    struct Pass {
        std::atomic<bool> cancelled {false};
        QUrl folder;
        QSet<QString> withheldPaths;
        QStringList withheldList;
        QList<Pending> pending;    // the folders and packages walked, in the walk's order
        QList<bool> pendingDone;   // beside `pending`
        Way way;                   // to the folder, as the pass began
        FileIdentity listedFolder; // the folder its listing read
        uint64_t sizesVersion = 0; // of the sizes the listing started with
        uint64_t ownBytes = 0;     // the folder's own blocks, as listed
        int done = 0;
        int total = 0;
    };
    // What one walk of a folder's entries found: each root's total (the
    // folders and packages first, in `pending`'s order), the files whose
    // names lie in two of them, or the step of the way that is no longer
    // what was listed.
    struct ListingWalk {
        QList<uint64_t> rootBytes;
        QList<int64_t> rootFiles;
        uint64_t sharedBytes = 0;
        int64_t sharedFiles = 0;
        qsizetype changedAt = -1;
        bool cancelled = false;
    };

    // Where the home Trash stands in the listings: among the root's entries,
    // as on a desktop, not inside the folders that hold it.
    struct TrashPlace {
        QString trash;  // its path
        QString holder; // the folder it lies in
        QString root;
    };
    // What the page and the walks ask of a whole listing, counted where the
    // listing is made (off the main thread), so that its arrival costs the
    // main thread nothing per entry.
    struct Tally {
        uint64_t bytes = 0;            // the entries' sizes known, added up
        qsizetype unmeasured = 0;      // entries with no size yet that are not withheld
        qsizetype firstUnmeasured = 0; // no such entry stands before this place
    };
    // The entries a walk of the whole folder starts from, by their places in
    // the listing (its folders and packages, and its files with other
    // names), and the files it need not walk, added up.
    struct Walkable {
        QList<qsizetype> directories;
        QList<qsizetype> otherNames;
        uint64_t plainBytes = 0;
        int64_t plainFiles = 0;
    };
    static Tally tallied(const QList<Item>& items);
    // The place of the first entry with no size that is not withheld (while there is one).
    qsizetype firstUnmeasured() const;
    // Keeps the tally's place of it where that entry stands now.
    void moveFirstUnmeasuredOn();
    static Walkable walkable(const QList<Item>& items);
    struct Listing {
        QList<Item> items;
        Tally tally;
        Walkable walkable;
        int error = 0; // why the folder could not be read
        Reached reached;
        FileIdentity folder;   // the folder listed
        uint64_t ownBytes = 0; // its own blocks
        // The known sizes the listing read, handed back with it: the
        // window's own copy shares them, and it may change that copy only
        // once the worker's share is given back on the window's thread.
        QHash<SizeKey, KnownSize> sizesRead;
    };
    // The folder's entries in listing order, then sorted by size: plain files
    // with their own size, measured at `listedAt`, folders and packages with
    // the size in `sizes` measured of them in this folder. The folder is
    // reached along `way`.
    static Listing children(const QUrl& folder, const Way& way, const QSet<QString>& withheldPaths,
                            const QHash<SizeKey, KnownSize>& sizes, const std::optional<TrashPlace>& trash,
                            const QDateTime& listedAt);
    // Follows the way name by name from the root, never through a link,
    // checking each step against what it was listed as.
    static Reached follow(const Way& way);
    // Whether the entry at `relative` below `folder` is still what it was
    // listed as: not a link, and the same device and inode. An entry that
    // is missing or cannot be read is no change (what acts on it says so).
    static bool isUnchanged(const FolderHandle& folder, const QByteArray& relative, const std::optional<FileIdentity>& identity);
    // The step of the way to an entry found changed, or -1.
    static qsizetype changedStep(const Way& way);
    // The entry a way leads to, as it was listed, for acting on it: its
    // folder reached name by name from the root and found to be what each
    // step was listed as, and the entry itself the one listed. The step found
    // changed, or none; and the entry, or none where it is gone or cannot be read.
    struct Entry {
        qsizetype changedAt = -1;
        std::optional<ListedItem> listed;
    };
    static Entry entryAt(const Way& way);
    // The way to the first `levels` folders of the path.
    Way wayDown(qsizetype levels) const;
    // The way to an entry: down the path as far as it leads towards it,
    // then the entry itself as the last step.
    Way wayTo(const Item& item) const;
    Way wayTo(const QUrl& url, const std::optional<FileIdentity>& identity) const;
    // A step was found changed: the path is cut above it when it is a
    // folder on the path still, and the folder that held it listed again.
    void foundChanged(const Way& way, qsizetype step);
    void setChangedEntry(std::optional<QUrl> url);
    // Whether the folder holds the home Trash below it (measured without it).
    bool holdsTrash(const QUrl& folder) const;
    void list(const std::shared_ptr<Pass>& pass);
    QStringList withheldFolders() const;
    QSet<QString> computeWithheld() const;
    void listed(const std::shared_ptr<Pass>& pass, Listing listing);
    void measureUnmeasured(const std::shared_ptr<Pass>& pass, const Walkable& walkable);
    // One walk over the folder's entries that need it: `whole` walks every
    // one whose space may be shared (its folders, packages and files with
    // other names), so that the folder's own total comes out of it too.
    void walkListing(const std::shared_ptr<Pass>& pass, bool whole, const Walkable& walkable);
    void rootMeasured(const std::shared_ptr<Pass>& pass, int root, uint64_t bytes);
    void listingWalked(const std::shared_ptr<Pass>& pass, bool whole, const ListingWalk& walked);
    void setInFlightOf(const std::shared_ptr<Pass>& pass);
    // `walked`: what the walk found; the Trash is shown as what emptying it frees.
    // `at`: the entry's place in the listing, when known.
    void measured(const std::shared_ptr<Pass>& pass, const Pending& item, uint64_t walked, const QDateTime& measuredAt,
                  qsizetype at = -1);
    uint64_t asShown(const QUrl& url, uint64_t bytes) const;
    // The total known of the folder listed as `folder` at `url`, by this
    // explorer or by the model; none to be walked afresh.
    std::optional<KnownSize> knownTotal(const FileIdentity& folder, const QUrl& url, const QStringList& withheld) const;
    // Watches for a folder shown missing to come back (renamed away and back).
    void watchForReturn(bool missing);
    void finishPass(const std::shared_ptr<Pass>& pass);
    void sortItems();
    // Largest first, unmeasured as 0, ties in listing order; false when already so.
    static bool sortBySize(QList<Item>& items);
    void publishHomeMap();
    void saveHomeMap();
    // The size the model of the scanned tree keeps of this very entry, as
    // the page shows it (without what the home Trash holds); none when it
    // keeps none or the entry is to be walked afresh.
    std::optional<uint64_t> treeTotal(const Pending& pending, const QStringList& withheld) const;
    // The home map's entries that held something that left the disk,
    // measured again in the background, and what that found.
    void measureMapAgain();
    void mapMeasuredAgain(const QList<std::pair<QUrl, Measured>>& found);
    void setMeasuring(bool measuring);
    void setProgress(std::optional<Progress> progress);
    void setInFlight(QList<QUrl> inFlight);
    void setMoving(std::optional<QUrl> url);
    // Forgets the sizes of these items and of the folders that hold them.
    // A folder's other contents were measured when it was: that time stays
    // for the size the model gives it next, unless `walkAgain` asks for the
    // items themselves to be walked afresh.
    void forgetSizes(const QList<QUrl>& urls, bool walkAgain);
    QDateTime now() const;
    bool isWithheldPath(const QString& path) const;

    QUrl m_root;
    QList<QUrl> m_path;
    QList<Level> m_levels; // beside m_path
    QList<Item> m_items;
    // Of m_items, changed with each entry it counts; where no unmeasured
    // entry stands before is moved on as entries gain sizes.
    Tally m_tally;
    bool m_isMeasuring = false;
    QList<QUrl> m_inFlight;
    std::optional<Progress> m_progress;
    std::optional<HomeMap> m_homeMap;
    QHash<SizeKey, KnownSize> m_sizes;
    // The measured totals of the folders listed, by the folder.
    QHash<FileIdentity, KnownSize> m_folderTotals;
    // Folders whose size was forgotten when something inside them left: when they were measured.
    QHash<SizeKey, KnownSize> m_measuredBefore;
    uint64_t m_sizesVersion = 0; // counts changes of m_sizes
    std::optional<QUrl> m_listedFolder;
    FileIdentity m_itemsFolder; // the folder whose listing m_items is
    std::optional<ListingProblem> m_listingProblem;
    std::optional<TrashPlace> m_trash;
    QSet<QUrl> m_removedWhileListing;
    QSet<QString> m_sizesWithheld;
    QSet<QString> m_withheldPaths;
    QSet<QUrl> m_walkAgain; // forgotten by measureAgain: walked even when the model knows them
    std::optional<QStringList> m_fixedWithheld;
    std::optional<QString> m_cacheFile;
    Options m_options;
    std::shared_ptr<Pass> m_pass;
    BackgroundWork m_work;
    QSet<QUrl> m_mapStale; // home map entries to measure again
    QTimer m_mapTimer;     // the notices of one run come in batches: measured once they stop
    std::shared_ptr<std::atomic<bool>> m_mapCancelled;
    BackgroundWork m_mapWork {1, this};
    std::optional<QUrl> m_moving;
    std::optional<QUrl> m_changedEntry;
    QFileSystemWatcher* m_returnWatch = nullptr; // while the folder shown is missing
    BackgroundWork m_checks {1, this};           // the checks before a move, apart from the listings that supersede each other
};

inline size_t qHash(const FolderExplorer::SizeKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.folder, key.item);
}

} // namespace sprylo
