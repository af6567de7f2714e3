/*
 * Builds a dialog with one ticked or unticked row per updater and keeps its subtitle and confirm
 * button in step with the ticks. Items, ticks and rows share one order, and a position in it is
 * the only link between them. Each change of a tick runs refresh(), which collects the chosen
 * items and rewrites the texts from them. Confirming emits the request first and the wish to close
 * second. The factory wraps the sheet for a finding's review and translates the ticks back into
 * that review's own entries.
 */
#include "UI/BackgroundItems/TurnOffReviewSheet.h"

#include "Diagnostics/LaunchAgentAudit.h"
#include "Platform/FileNames.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/Divider.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/Components/Widgets/TickBox.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sprylo {

QString TurnOffReviewSheet::title(qsizetype itemCount)
{
    // Goes by the number of items listed, not ticked, so it stays the same while the user picks.
    return itemCount == 1 ? QStringLiteral("Turn off this updater?") : QStringLiteral("Turn off these updaters?");
}

QString TurnOffReviewSheet::confirmTitle(qsizetype chosenCount)
{
    if (chosenCount == 1)
        return QStringLiteral("Turn off 1 updater");
    // Zero takes the plural too; refresh() disables the button in that case.
    return QStringLiteral("Turn off ") + QString::number(chosenCount) + QStringLiteral(" updaters");
}

QString TurnOffReviewSheet::tooltip(const LaunchItem& item)
{
    const LaunchItemNames::Description description = LaunchItemNames::describe(item);
    // An item without an explanation of its own falls back on its vendor and a sentence about its
    // purpose. The label always follows after a blank line, which helps tell apart items that
    // share a name.
    const QString first = description.explanation
        ? *description.explanation
        : QStringLiteral("From ") + item.vendor + QStringLiteral(". ") + LaunchAgentAudit::purposeSentence(item.purpose);
    return first + QStringLiteral("\n\n") + FileNames::visible(item.label);
}

QString TurnOffReviewSheet::secondLine(const LaunchItem& item)
{
    return LaunchAgentAudit::bringsSecurityFixes(item) ? QStringLiteral("Security updates: best left on")
                                                       : QStringLiteral("From ") + item.vendor;
}

QString TurnOffReviewSheet::subtitle(const QList<LaunchItem>& chosen)
{
    // An updater that opens at login is stopped by ending the process it
    // started; with none seen running, nothing is stopped now.
    QStringList later;
    // One such item among the chosen is enough to change the wording. If three are chosen and only
    // one has no process seen, the text drops the promise to stop now and names that one as
    // stopping at the next login.
    for (const LaunchItem& item : chosen)
        if (item.scope == LaunchItem::Scope::autostart && !item.processIdentifier)
            later << FileNames::visible(LaunchItemNames::describe(item).name);
    if (later.isEmpty())
        return QStringLiteral("They stop now and won\u2019t start with your computer.");
    return QStringLiteral("They won\u2019t start with your computer. ") + LaunchAgentAudit::formattedList(later)
        + (later.size() == 1 ? QStringLiteral(" stops") : QStringLiteral(" stop")) + QStringLiteral(" at your next login.");
}

TurnOffReviewSheet::TurnOffReviewSheet(const QList<LaunchItem>& items, QWidget* parent)
    : QDialog(parent)
    , m_items(items)
{
    // Fixed before anything else is built, because refresh() at the end of the constructor already
    // computes with width().
    setFixedSize(480, 440);
    setWindowTitle(title(items.size()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::none);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(Spacing::section, Spacing::section, Spacing::section, Spacing::section);
    headerColumn->setSpacing(Spacing::xxs);
    m_title = new TextLabel(title(items.size()), Fonts::system(TextStyle::title3, QFont::DemiBold), ColorRoles::primary(), header);
    headerColumn->addWidget(m_title);
    auto* subtitle = new QHBoxLayout;
    subtitle->setSpacing(Spacing::xxs);
    m_subtitle = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary(), header);
    m_subtitle->setWrapping(true); // names of updaters that stop later make it longer
    subtitle->addWidget(m_subtitle);
    m_info = new InfoButton(QStringLiteral("Your apps still update when you open them and check. You can turn "
                                           "any of them back on in Apps, under Starts with your computer."),
                            QStringLiteral("turning off updaters"), 11, header);
    subtitle->addWidget(m_info, 0, Qt::AlignTop);
    subtitle->addStretch(1);
    headerColumn->addLayout(subtitle);
    column->addWidget(header);
    column->addWidget(new Divider(1.0, this));

    auto* list = new QWidget;
    auto* stack = new QVBoxLayout(list);
    stack->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    stack->setSpacing(Spacing::none);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const LaunchItem& item = items.at(i);
        // A divider goes before each row but the first: four items give three dividers, and one
        // item or none gives none.
        if (i > 0) {
            stack->addWidget(new Divider(34, 0, 1.0, list));
            ++m_dividers;
        }
        auto* row = new QWidget(list);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(Spacing::xs, Spacing::xs, Spacing::xs, Spacing::xs);
        line->setSpacing(Spacing::m);
        const QString name = FileNames::visible(LaunchItemNames::describe(item).name);
        auto* tick = new TickBox(row);
        tick->setAccessibleName(name);
        // Set before the signal is connected. m_items is already full while m_ticks is still
        // growing, so a refresh() here would read ticks that don't exist yet, and a confirm button
        // not yet made.
        tick->setChecked(!LaunchAgentAudit::bringsSecurityFixes(item));
        connect(tick, &QAbstractButton::toggled, this, &TurnOffReviewSheet::refresh);
        line->addWidget(tick, 0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->setSpacing(Spacing::xxxs);
        auto* nameLabel = new TextLabel(name, Fonts::system(TextStyle::callout, QFont::Medium), ColorRoles::primary(), row);
        nameLabel->setElided(true, Qt::ElideMiddle);
        text->addWidget(nameLabel);
        const bool security = LaunchAgentAudit::bringsSecurityFixes(item);
        auto* from = new TextLabel(secondLine(item), Fonts::system(TextStyle::footnote),
                                   security ? ColorRoles::of(Palette::warning) : ColorRoles::secondary(), row);
        from->setWrapping(true); // a long vendor's name takes a second line rather than being cut
        text->addWidget(from);
        line->addLayout(text, 1);
        line->addSpacing(Spacing::s);
        row->setToolTip(tooltip(item));
        row->setAccessibleName(name + QStringLiteral(", ") + secondLine(item));
        stack->addWidget(row);
        // Appended once for each item in the list's order; chosen() and isTicked() rely on these
        // positions matching.
        m_ticks.append(tick);
        m_rows.append(row);
    }
    auto* padded = new QWidget;
    auto* paddedLayout = new QVBoxLayout(padded);
    paddedLayout->setContentsMargins(Spacing::section, Spacing::section, Spacing::section, Spacing::section);
    paddedLayout->addWidget(new Card(list, 6, 14));
    // Keeps a short list at the top instead of stretching its card over the free height.
    paddedLayout->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(padded);
    // The content follows the width of the viewport, so long names are elided and second lines
    // wrap rather than running out sideways.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which turns the filling of the background on. With it off
    // here and on the viewport, the page colour painted by the sheet shows through.
    padded->setAutoFillBackground(false);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(scroll, 1);
    column->addWidget(new Divider(1.0, this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    footer->setSpacing(Spacing::m);
    footer->addStretch(1);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), StandardButton::ControlSize::regular, this);
    m_cancel = cancel;
    cancel->setFocus(Qt::OtherFocusReason); // the sheet opens on the safe answer
    connect(cancel, &QAbstractButton::clicked, this, [this] { Q_EMIT closeRequested(); });
    footer->addWidget(cancel);
    m_confirm = new PrimaryButton(QString(), this, PrimaryButton::ControlSize::regular);
    m_confirm->setShortcut(QKeySequence(Qt::Key_Return));
    connect(m_confirm, &QAbstractButton::clicked, this, [this] {
        const QList<LaunchItem> picked = chosen();
        if (picked.isEmpty() || m_confirmed)
            return;
        m_confirmed = true; // a second press before the sheet is gone turns nothing off twice
        Q_EMIT turnOffRequested(picked);
        // Emitted last, since the presenter may take the sheet down in answer to it, while the
        // handlers of the request above still read its ticks.
        Q_EMIT closeRequested();
    });
    footer->addWidget(m_confirm);
    column->addLayout(footer);
    refresh();
}

void TurnOffReviewSheet::paintEvent(QPaintEvent*)
{
    // The colour is resolved at each paint, so a repaint after a change of appearance picks up the
    // new one.
    QPainter(this).fillRect(rect(), Palette::page.resolve(Appearance::of(this)));
}

QAbstractButton* TurnOffReviewSheet::confirmButton() const
{
    return m_confirm;
}

// QDialog's own reject() is deliberately not called: the dialog neither hides nor finishes by
// itself, and stays up until the presenter acts.
void TurnOffReviewSheet::reject()
{
    Q_EMIT closeRequested(); // Escape: the presenter closes the sheet
}

QList<LaunchItem> TurnOffReviewSheet::chosen() const
{
    QList<LaunchItem> picked;
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_ticks.at(i)->isChecked())
            picked.append(m_items.at(i));
    return picked;
}

void TurnOffReviewSheet::setTicked(qsizetype position, bool ticked)
{
    // Goes through the tick's toggled signal, so the subtitle and the button follow; setting the
    // value it already has changes nothing. The position must be within the list.
    m_ticks.at(position)->setChecked(ticked);
}

bool TurnOffReviewSheet::isTicked(qsizetype position) const
{
    return m_ticks.at(position)->isChecked();
}

void TurnOffReviewSheet::refresh()
{
    const QList<LaunchItem> picked = chosen();
    const qsizetype count = picked.size();
    m_subtitle->setText(subtitle(picked));
    // It wraps only where it is longer than the row: left to itself, a
    // wrapping label picks a narrow column of its own.
    const int room = width() - 2 * Spacing::section - m_info->sizeHint().width() - Spacing::xxs;
    // With 300 pixels of text and 400 of room the minimum is 301 and the text stays on one line;
    // with 600 of text it is 400, and the label wraps.
    m_subtitle->setMinimumWidth(std::min(QFontMetrics(m_subtitle->font()).horizontalAdvance(m_subtitle->text()) + 1, room));
    m_confirm->setText(confirmTitle(count));
    m_confirm->setEnabled(count > 0);
    // The button's text has a new length, so the footer must measure it again.
    m_confirm->updateGeometry();
}

ReviewSheetFactory TurnOffReviewSheet::factory()
{
    return [](const FindingListEntry::Review& review, TurnOffHandler onTurnOff, std::function<void()> onClose,
              QWidget* parent) -> QDialog* {
        QList<LaunchItem> items;
        QList<FindingListEntry::ReviewItem> entries;
        for (const FindingListEntry::ReviewItem& entry : review.items) {
            // An entry that holds no LaunchItem is left out of both lists, which keeps their
            // positions equal. Of entries A, B and C with B left out, row 1 of the sheet is C in
            // both.
            if (!entry.item.canConvert<LaunchItem>())
                continue;
            items.append(entry.item.value<LaunchItem>());
            entries.append(entry);
        }
        auto* sheet = new TurnOffReviewSheet(items, parent);
        // The items carried by the signal are not used: the handler wants the review's entries,
        // and these can be found only by position. With the sheet as context, the connection ends
        // when the sheet does.
        QObject::connect(sheet, &TurnOffReviewSheet::turnOffRequested, sheet, [sheet, entries, onTurnOff] {
            // Back to the entries by position, in the review's order.
            QList<FindingListEntry::ReviewItem> picked;
            for (qsizetype i = 0; i < entries.size(); ++i)
                if (sheet->isTicked(i))
                    picked.append(entries.at(i));
            if (onTurnOff)
                onTurnOff(picked);
        });
        QObject::connect(sheet, &TurnOffReviewSheet::closeRequested, sheet, [onClose] {
            // Calling an empty std::function throws, so a presenter that passed no handler is
            // skipped.
            if (onClose)
                onClose();
        });
        return sheet;
    };
}

} // namespace sprylo
