#pragma once

#include "Storage/Cleanup/CleanupCandidate.h"
#include "Storage/Cleanup/CleanupCost.h"
#include "Storage/Trash/Service/InUseGuard.h"
#include "Storage/Trash/Service/ReclaimableItem.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

namespace sprylo {

class StorageModel;

// What the user ticked on the Clean up tab, and what may be ticked: the
// applications that hold cleanup items and run now, the cache groups by cost
// of clearing, and the caches a check-up may offer with their totals. The
// selection holds URLs; their items are looked up in the storage model's
// index, and whatever leaves the index leaves the selection.
//
// Main thread only. The static members are pure and may be called anywhere.
class CleanupSelection : public QObject {
    Q_OBJECT
public:
    // The safe caches of one cost of clearing them.
    struct CacheGroup {
        CleanupCost::Kind kind = CleanupCost::Kind::downloadsAgain;
        QList<CleanupCandidate> candidates;
    };

    using IsHeld = std::function<bool(const CleanupCandidate&)>;

    // `runningApplications` is read at every refresh of the holders, so it
    // should be cheap: the live list, not a fresh read of every process.
    CleanupSelection(StorageModel& model, QString home, std::function<QList<InUseGuard::OpenApp>()> runningApplications,
                     QObject* parent = nullptr);

    const QSet<QUrl>& selection() const { return m_selection; }
    void setSelection(const QSet<QUrl>& selection);
    void setSelected(const QUrl& url, bool selected);

    // ---- Holders ------------------------------------------------------------

    // Bundle identifiers of the holding applications of the current
    // candidates and the built-in rules that run now.
    const QSet<QString>& runningHolders() const { return m_runningHolders; }
    // Recomputes the running holders (announced also when unchanged) and
    // unticks every held item; they stay unticked when the holder quits.
    void refreshRunningHolders();
    bool isHeld(const CleanupCandidate& candidate) const;
    QList<QUrl> heldURLs() const;

    // ---- Selected items and caches ------------------------------------------

    QList<ReclaimableItem> selectedItems() const;
    void selectAllRefilling();
    // The check-up's caches among the current candidates whose URL is in `urls`, largest first.
    QList<ReclaimableItem> offeredCaches(const QSet<QUrl>& urls) const;
    uint64_t cachesTickedByDefaultBytes() const;
    QMap<QString, uint64_t> cachesTickedByDefaultByHomeFolder() const;
    uint64_t cachesToReviewBytes() const;

    static QList<QUrl> selectAllURLs(CleanupCost::Kind kind, const QList<CleanupCandidate>& candidates, const IsHeld& isHeld);
    static QList<CacheGroup> cacheGroups(const QList<CleanupCandidate>& candidates);
    static QList<CleanupCandidate> checkUpCaches(const QList<CleanupCandidate>& candidates, const IsHeld& isHeld,
                                                 const QString& home);
    static QList<CleanupCandidate> cachesTickedByDefault(const QList<CleanupCandidate>& candidates, const IsHeld& isHeld,
                                                         const QString& home);
    static QMap<QString, uint64_t> clearableBytesByTopFolder(const QList<ReclaimableItem>& items, const QString& home);

Q_SIGNALS:
    void selectionChanged();
    void runningHoldersChanged();

private:
    void indexChanged();
    IsHeld heldTest() const;

    StorageModel& m_model;
    QString m_home;
    std::function<QList<InUseGuard::OpenApp>()> m_runningApplications;
    QSet<QUrl> m_selection;
    QSet<QString> m_runningHolders;
};

} // namespace sprylo
