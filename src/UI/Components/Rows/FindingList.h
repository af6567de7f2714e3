#pragma once

#include "UI/Components/Rows/FindingListEntry.h"

#include "UI/Components/Widgets/HoverButton.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace sprylo {

class Card;
class HoverAffordance;
class SymbolView;
class TextLabel;

using TurnOffHandler = std::function<void(const QList<FindingListEntry::ReviewItem>&)>;

// The sheet a row opens to review background items before turning them off:
// it gets the review, the turn-off callback (with the ticked items in the
// review's order) and a close action, and turns nothing off itself.
using ReviewSheetFactory = std::function<QDialog*(const FindingListEntry::Review& review, TurnOffHandler onTurnOff,
                                                  std::function<void()> onClose, QWidget* parent)>;

// The soft capsule button of a finding row.
class SoftButton : public HoverButton {
    Q_OBJECT
public:
    explicit SoftButton(const QString& text, QWidget* parent = nullptr);
    // The capsule's opacity of the primary colour: 13 % pressed, 10 % hovered, 6 % otherwise.
    double fillOpacity() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// One finding: a clickable header and, unfolded, the reasoning and evidence.
// Its action button asks for the remedy or for the review; the list acts.
class FindingRow : public QWidget {
    Q_OBJECT
public:
    explicit FindingRow(const FindingListEntry& finding, QWidget* parent = nullptr);

    const FindingListEntry& finding() const { return m_finding; }
    bool isExpanded() const { return m_expanded; }
    bool isReviewing() const { return reviewSheet() != nullptr; }
    void toggle();
    void setExpanded(bool expanded, bool animated);

    QWidget* header() const { return m_header; }
    TextLabel* titleLabel() const { return m_title; }
    QWidget* fixFirstPill() const { return m_pill; }
    QWidget* keyFact() const { return m_keyFact; }
    SoftButton* actionButton() const { return m_action; }
    SymbolView* chevron() const { return m_chevron; }
    QWidget* details() const { return m_details; }
    QDialog* reviewSheet() const { return m_review ? m_review->data() : nullptr; }
    // The open review sheet, shared with its close action: the sheet lives
    // on the window, not on a row, and outlasts a rebuild of the rows. A row
    // that replaces this one takes it over.
    using ReviewHandle = std::shared_ptr<QPointer<QDialog>>;
    ReviewHandle reviewHandle() const { return m_review; }
    void adoptReview(ReviewHandle review) { m_review = std::move(review); }
    // Whether the unfolding animation is running.
    bool isAnimating() const;

Q_SIGNALS:
    void remedyRequested(const FindingListEntry& finding);
    void reviewRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildKeyFact();
    QWidget* buildDetails();
    void applyProgress(double progress);

    FindingListEntry m_finding;
    bool m_expanded = false;

    QWidget* m_header;
    QWidget* m_iconTile;
    TextLabel* m_title;
    QWidget* m_pill = nullptr;
    QWidget* m_keyFact;
    SoftButton* m_action = nullptr;
    SymbolView* m_chevron;
    QWidget* m_details;
    QGraphicsOpacityEffect* m_fade;
    QVariantAnimation* m_animation;
    ReviewHandle m_review;
};

// The diagnostics findings as one card of rows, in the order given. The list
// decides nothing: a remedy's button hands the finding to its owner
// (remedyRequested), and a review opens the review sheet whose choice goes
// to turnOffRequested.
class FindingList : public QWidget {
    Q_OBJECT
public:
    explicit FindingList(QList<FindingListEntry> findings, QWidget* parent = nullptr);

    // Replaces the findings; a row whose finding keeps its id keeps its state.
    void setFindings(QList<FindingListEntry> findings);
    // Replaces the review sheet of this list (tests, the preview renderer).
    void setReviewSheetFactory(ReviewSheetFactory factory);

    QList<FindingRow*> rows() const { return m_rows; }
    int dividerCount() const;
    Card* card() const { return m_card; }

    // The sheet every list opens for a review. The review sheet belongs to
    // the background-items pages, above these components: the program's root
    // installs it here as it starts; none is installed otherwise.
    static ReviewSheetFactory defaultReviewSheet();
    static void installReviewSheet(ReviewSheetFactory factory);

Q_SIGNALS:
    void remedyRequested(const FindingListEntry& finding);
    // The review sheet's choice, the ticked items in the review's order.
    void turnOffRequested(const QList<FindingListEntry::ReviewItem>& items);

private:
    void rebuild(const QList<FindingListEntry>& findings);
    void openReview(FindingRow* row);

    ReviewSheetFactory m_reviewSheet;
    Card* m_card;
    QWidget* m_column;
    QList<FindingRow*> m_rows;
    QList<QWidget*> m_dividers;
};

} // namespace sprylo
