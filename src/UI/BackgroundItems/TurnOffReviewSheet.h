#pragma once

#include "Diagnostics/LaunchItem.h"
#include "UI/Components/Rows/FindingList.h"

#include <QDialog>
#include <QList>

class QAbstractButton;

namespace sprylo {

class PrimaryButton;
class TextLabel;

// The sheet in which the user picks which updaters to turn off. Every item
// is listed with a tick; those that bring security fixes start unticked.
// It turns nothing off itself: the confirming button reports the ticked
// items (in the review's order) through turnOffRequested, then asks to be
// closed through closeRequested; its presenter closes it. The ticks belong
// to the rows' positions, so two items that share an id tick apart.
class TurnOffReviewSheet : public QDialog {
    Q_OBJECT
public:
    explicit TurnOffReviewSheet(const QList<LaunchItem>& items, QWidget* parent = nullptr);

    const QList<LaunchItem>& items() const { return m_items; }
    QList<LaunchItem> chosen() const;
    void setTicked(qsizetype position, bool ticked);
    bool isTicked(qsizetype position) const;

    TextLabel* titleLabel() const { return m_title; }
    QAbstractButton* confirmButton() const;
    QAbstractButton* cancelButton() const { return m_cancel; }
    QList<QAbstractButton*> ticks() const { return m_ticks; }
    QList<QWidget*> rows() const { return m_rows; }
    int dividerCount() const { return m_dividers; }

    static QString title(qsizetype itemCount);
    static QString confirmTitle(qsizetype chosenCount);
    static QString tooltip(const LaunchItem& item);
    static QString secondLine(const LaunchItem& item);
    // What turning the chosen items off does, said under the title.
    static QString subtitle(const QList<LaunchItem>& chosen);

    // What a finding's row opens for its review.
    static ReviewSheetFactory factory();

    // Escape: asks the presenter to close the sheet.
    void reject() override;

Q_SIGNALS:
    void turnOffRequested(const QList<sprylo::LaunchItem>& items);
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QList<LaunchItem> m_items;
    QList<QAbstractButton*> m_ticks;
    QList<QWidget*> m_rows;
    int m_dividers = 0;
    bool m_confirmed = false;
    TextLabel* m_title;
    TextLabel* m_subtitle;
    QWidget* m_info;
    QAbstractButton* m_cancel;
    PrimaryButton* m_confirm;
};

} // namespace sprylo
