#pragma once

#include "Core/ItemUrl.h"
#include "Core/PlacedRows.h"
#include "Storage/Cleanup/CleanupCandidate.h"
#include "Storage/Trash/Controllers/TrashRunController.h"
#include "UI/Storage/TrashStatusRole.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVarLengthArray>

#include <memory>
#include <optional>
#include <utility>

namespace sprylo {

class BackgroundWork;
class CancellationFlag;

// The cleanup lists of the Clean up tab as one tree: the sections (the cache
// groups by what clearing costs, what refills with use, what to review), each
// section's rules with what they found, and each rule's items. Items answer
// SelectionLink::UrlRole, so their ticks live in the selection model; a
// rule's tick is its items'. Rules and items answer
// TrashStatusRole with how their items stand in the move to
// the Trash, which `runs` keeps. Which rules are open and which applications
// hold rules are kept here too, so a new scan keeps both.
//
// A long list is compared and laid out on a thread of its own (see
// setSections); everything else, and every member, is the main thread's.
class CleanupListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class Level { section, rule, item };
    enum class SelectAll { none, notNeeded, madeAgain, refilling };

    struct Section {
        QString title;
        QString info;
        QList<CleanupCandidate> candidates;
        bool isScanning = false;
        QString emptyMessage;
        SelectAll selectAll = SelectAll::none;
        bool operator==(const Section& other) const;
    };

    explicit CleanupListModel(const TrashRunController& runs, QObject* parent = nullptr);
    ~CleanupListModel() override;

    // New sections: the tree is laid out again unless nothing changed, and
    // when they only lack some items, just those rows go. Lists of more than
    // a few thousand rows (new or shown) are compared and laid out on a
    // thread of their own: the rows shown stay as they are until the new
    // layout is whole, then it comes in with one reset. A later call
    // supersedes one still being laid out, and items that leave meanwhile
    // leave the new layout too.
    void setSections(const QList<Section>& sections);
    // Whether sections given are still being laid out.
    bool isLayingOut() const { return m_isLayingOut; }
    // Blocks until every layout asked for is done, the last one shown (tests).
    void waitForLayout();
    // These items left the lists: every row of each goes, and a rule's row
    // with its last item. A section that would be left without rules waits
    // for the next `setSections`, which lays the tree out again: then
    // nothing changes and this returns false. Costs what the leaving items
    // cost, however many rows stay.
    bool removeItems(const QSet<ItemUrl>& urls);
    // The sections as they were laid out, their rules as listed now. A
    // rule's items are those it was laid out with, the ones that left since
    // included: its rows (rowCount(), item()) and bytes() say what is listed.
    const QList<Section>& sections() const { return m_sections; }
    // What a section's items hold together, kept as items leave.
    uint64_t sectionBytes(int row) const { return m_sectionBytes.value(row); }
    // Whether the rows' statuses follow each step of a move (the default).
    // While no list shows them, the steps are let pass; the rows are weighed
    // against the run again when they follow it once more.
    void setFollowingRun(bool following);
    // The bundle identifiers of running applications that hold rules.
    void setRunningHolders(const QSet<QString>& holders);
    const QSet<QString>& runningHolders() const { return m_holders; }

    Level level(const QModelIndex& index) const;
    const Section& section(const QModelIndex& index) const;
    // The rule of a rule's row, or of an item's.
    const CleanupRule& rule(const QModelIndex& index) const;
    const ReclaimableItem& item(const QModelIndex& index) const;
    // What moving a rule's listed items frees (as they were laid out, less
    // each item that left since), or an item alone.
    uint64_t bytes(const QModelIndex& index) const;
    QModelIndex sectionIndex(int row) const { return index(row, 0); }
    QModelIndex ruleIndex(const QString& ruleId) const;
    // The running application that holds the rule (or the item's rule), if any.
    std::optional<HoldingApp> holder(const QModelIndex& index) const;
    bool isHeld(const QModelIndex& index) const { return holder(index).has_value(); }
    // Whether the rule's details and items are shown.
    bool isExpanded(const QModelIndex& index) const;
    void setExpanded(const QModelIndex& index, bool expanded);
    bool isLastRule(const QModelIndex& index) const;

    // What a rule's row says about the rule with items of `bytes`: the
    // tooltip and opened text, the cost line.
    static QString hoverText(const CleanupRule& rule, uint64_t bytes);
    static std::optional<QString> costLine(const CleanupRule& rule, uint64_t bytes);
    // An item's name: its label, else its file name.
    static QString name(const ReclaimableItem& item);
    // Where an item's row says it is, and what Show in Folder shows: where
    // the scan listed it (its folder as the scan found it, a link on the
    // way resolved), as a local path; the URL's path for one that could not
    // be listed. Never the URL's path looked up again: a link put on the
    // way since leads elsewhere than the item the row carries.
    static QString place(const ReclaimableItem& item);
    // The place an item's row shows under its name, with the home folder as
    // "~": the item itself where its name is a label (which names no
    // place), else the folder its name lies in.
    static QString placeLine(const ReclaimableItem& item);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // A rule was opened or closed.
    void expansionChanged(const QModelIndex& index, bool expanded);

private:
    // A layout of sections, made from plain values alone (anywhere), and
    // what a comparison of new sections with the rows shown came to.
    struct Layout;
    struct Standing;
    struct Request;
    struct Outcome;
    static Outcome decide(Request request, Standing standing);
    static bool standsAs(const Standing& standing, const QSet<ItemUrl>& gone, const QList<Section>& sections);
    static QList<Section> listed(const Standing& standing, const QSet<ItemUrl>& without);
    static std::unique_ptr<Layout> layOut(QList<Section> sections, quintptr firstRule, const CancellationFlag& cancel);
    // Compares `request` with the rows shown and lays it out, on the spot or
    // elsewhere, superseding any request still under way.
    void submit(Request request);
    Standing standing() const;
    // What the comparison came to, on the main thread; `leftBefore` is how
    // many batches of rows had left when it was asked for.
    void land(Outcome outcome, qsizetype leftBefore);
    void swapIn(Layout&& layout);
    void numberRules();
    // The candidate a rule's row, or an item's, stands for: its items as placed.
    const CleanupCandidate& candidate(const QModelIndex& index) const;
    quintptr ruleNumber(const QModelIndex& index) const;
    // The row an item stands at now: where it was placed, less the rows
    // above it that left since.
    int itemRow(quintptr ruleNumber, int placedAt) const;
    void followRun();
    // One row a step of the move concerns: `now` is how its item stands.
    // Returns whether the row shows its item differently now.
    bool followRow(quintptr ruleNumber, int placedAt, std::optional<TrashRunController::Status> now, bool moved);
    // Weighs every row against the run again, a slice now and the rest in
    // later turns of the event loop; the rows whose status changed are
    // announced.
    void weighAll(bool announce);
    // Goes on weighing in a later turn, if any row is still to weigh.
    void weighLater();
    void weighMore();
    // Weighs at most `most` rows from where the walk stands.
    void weighSome(qsizetype most);
    // Whether the walk under way has weighed the rule whole, or this placed
    // row of it; every row is weighed when no walk is under way.
    bool isWeighed(quintptr ruleNumber, std::optional<int> placedAt = std::nullopt) const;
    // The rows (rule number, placed row) that list this URL: nearly always
    // one, kept without a heap allocation.
    using Rows = QVarLengthArray<std::pair<quintptr, int>, 2>;
    Rows rowsOf(const ItemUrl& url) const;
    // How a rule's items stand, from its tally: no walk over its items.
    std::optional<TrashRunController::Status> ruleStatus(quintptr ruleNumber) const;

    // A rule's items in the run: how many it concerns, how many of them have
    // not moved yet, and the status its row shows.
    struct RuleTally {
        int relevant = 0;
        int unmoved = 0;
        std::optional<TrashRunController::Status> shown;
    };
    // A rule as the lists were laid out: where its rows' flags start among
    // all rows', the rows it was placed with (a row that leaves keeps its
    // flags, marked as left, and its item stays in the rule's list) and
    // which of them left, so an item's row is found without placing every
    // item again when rows above it leave; what its listed items hold; and
    // its tally.
    struct PlacedRule {
        qsizetype first = 0;
        PlacedRows rows;
        uint64_t bytes = 0;
        RuleTally tally;
    };
    PlacedRule& placedRule(quintptr ruleNumber) { return m_placed[qsizetype(ruleNumber - m_firstPlacedRule)]; }
    const PlacedRule& placedRule(quintptr ruleNumber) const { return m_placed.at(qsizetype(ruleNumber - m_firstPlacedRule)); }
    quint8& rowFlags(quintptr ruleNumber, int placedAt) { return m_rowFlags[placedRule(ruleNumber).first + placedAt]; }
    quint8 rowFlags(quintptr ruleNumber, int placedAt) const { return m_rowFlags.at(placedRule(ruleNumber).first + placedAt); }

    const TrashRunController& m_runs;
    // Lays out long lists; the latest request's flag, raised when a later
    // one supersedes it.
    BackgroundWork* m_layingOut;
    std::shared_ptr<CancellationFlag> m_request;
    bool m_isLayingOut = false;
    QList<Section> m_sections;
    QList<uint64_t> m_sectionBytes; // by section row
    // Each rule row's own number, which its items carry as their internal
    // id, so an item keeps its parent while rules above it come and go. The
    // rules of one layout have consecutive numbers.
    QList<QList<quintptr>> m_ruleNumbers;          // by section, by rule row
    QHash<quintptr, std::pair<int, int>> m_ruleAt; // rule number → section, rule row
    quintptr m_nextRuleNumber;
    quintptr m_firstPlacedRule; // the number of the layout's first rule
    QList<PlacedRule> m_placed; // by rule number, from the layout's first
    // Each placed row's flags, all rules' one after the other: a byte each,
    // so weighing every row is a walk over plain bytes.
    QList<quint8> m_rowFlags;
    QHash<ItemUrl, std::pair<quintptr, int>> m_itemAt;        // listed item URL → rule number, the row it was placed at
    QMultiHash<ItemUrl, std::pair<quintptr, int>> m_moreRows; // the further rows of a URL listed more than once
    QList<ItemUrl> m_placedURLs;                              // by placed row, among all rows' flags
    // The placed rows (among all rows' flags) that left, a batch for each
    // removeItems(). A batch never changes once made, so a layout being
    // made elsewhere reads them without a lock: what is listed is what was
    // placed less these.
    QList<QList<qsizetype>> m_leftBatches;
    QSet<QString> m_holders;
    QSet<QString> m_expanded; // rule ids
    // The walk that weighs every row against the run: the placed row and
    // rule (by its index among the placed rules) it goes on from, whether
    // it announces what changed, and whether its next slice is due.
    qsizetype m_weighAt = 0;
    qsizetype m_weighRule = 0;
    bool m_weighAnnounce = false;
    bool m_weighScheduled = false;
    bool m_followingRun = true;
    bool m_runPassedUnfollowed = false; // the run changed while not followed
};

} // namespace sprylo
