/*
 * Shows either the ticked items with their size and buttons, or a run of moves to the Trash, but
 * not both at once. Changes to the selection, the index, the run and the volume all lead to
 * refresh, which reads the current state anew and asks shownRun which of the two to show. The
 * buttons do not touch the display themselves: they act on the selection or the engine.
 */
#include "UI/Storage/SelectionBar.h"

#include "Core/ByteFormat.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/StorageQuestions.h"
#include "UI/Storage/TrashRunBar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace sprylo {

SelectionBar::SelectionBar(const StorageParts& storage, QWidget* parent)
    : QWidget(parent)
    , m_storage(storage)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::page, Spacing::l, Spacing::page, Spacing::l);
    column->setSpacing(Spacing::none);

    m_selectionRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_selectionRow);
    row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    row->setSpacing(Spacing::l);
    auto* tick = new SymbolView(QStringLiteral("checkmark.circle.fill"), 15, ColorRoles::of(Palette::accentText));
    // Decoration only: the summary beside it carries the text, so the symbol's accessible name is
    // left empty.
    tick->setAccessibleName(QString());
    row->addWidget(tick, 0, Qt::AlignVCenter);
    m_summary = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::DemiBold)),
                              ColorRoles::primary());
    row->addWidget(m_summary, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_deselect = new StandardButton(QStringLiteral("Deselect all"), StandardButton::ControlSize::regular);
    connect(m_deselect, &QAbstractButton::clicked, this, [this] { m_storage.selection.setSelection({}); });
    row->addWidget(m_deselect, 0, Qt::AlignVCenter);
    m_move = new PrimaryButton(QStringLiteral("Move to Trash"));
    m_move->setSymbolName(QStringLiteral("trash"));
    m_move->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    m_move->setToolTip(QStringLiteral("Move to Trash (Ctrl+Delete)"));
    connect(m_move, &QAbstractButton::clicked, this, [this] { StorageQuestions::moveSelectionToTrash(m_storage.engine); });
    row->addWidget(m_move, 0, Qt::AlignVCenter);
    column->addWidget(m_selectionRow);

    // The bar shows the selection, or the run with the volume it freed.
    connect(&storage.selection, &CleanupSelection::selectionChanged, this, &SelectionBar::refresh);
    connect(&storage.model, &StorageModel::indexChanged, this, &SelectionBar::refresh); // the sizes of what is ticked
    connect(&storage.trashRuns, &TrashRunController::runChanged, this, &SelectionBar::refresh);
    connect(&storage.engine, &StorageEngine::volumeChanged, this, &SelectionBar::refresh);
    // Fills the bar from the state as it is now, without waiting for a first signal.
    refresh();
}

// True for a finished run as well as a moving one, for as long as the controller holds it.
bool SelectionBar::isWanted(const StorageParts& storage)
{
    return !storage.selection.selection().isEmpty() || storage.trashRuns.run().has_value();
}

// A moving run is shown whatever is ticked; one in another phase gives way to a selection. With a
// finished run and two ticked files the result is empty, so the bar shows "2 selected".
std::optional<TrashRunController::Run> SelectionBar::shownRun(const std::optional<TrashRunController::Run>& run,
                                                              const QSet<ItemUrl>& selection)
{
    if (!run)
        return std::nullopt;
    if (run->phase.kind == TrashRunController::Run::Phase::Kind::moving || selection.isEmpty())
        return run;
    return std::nullopt;
}

QString SelectionBar::summary(int count, uint64_t bytes)
{
    return QString::number(count) + QStringLiteral(" selected · ") + ByteFormat::diskBytes(bytes);
}

void SelectionBar::refresh()
{
    const auto run = shownRun(m_storage.trashRuns.run(), m_storage.selection.selection());
    if (run) {
        // Has to come before the row is hidden below, because hiding it takes the focus off its
        // buttons and this check would no longer find it there.
        if (m_selectionRow->isVisible() && window() && m_selectionRow->isAncestorOf(window()->focusWidget()))
            Q_EMIT keyboardLeaving(run->queued);
        // A run bar that is already there is updated in place, so progress does not build a new
        // widget each time.
        if (m_runBar) {
            m_runBar->setRun(*run, m_storage.engine.volume());
        } else {
            m_runBar = new TrashRunBar(*run, m_storage.engine.volume(), m_storage, this);
            layout()->addWidget(m_runBar);
        }
        m_selectionRow->hide();
        return;
    }
    if (m_runBar) {
        // A finished run stays in the engine; it comes back once nothing is ticked.
        m_runBar->hide();
        // Deletion waits for the event loop, so a refresh set off from within the run bar does not
        // destroy it in the middle of its own call. The pointer is cleared now, and the next run
        // to show gets a new bar.
        m_runBar->deleteLater();
        m_runBar = nullptr;
    }
    // What the ticked items free, as the question will say it.
    const uint64_t bytes = bytesFreedBy(m_storage.selection.selectedItems());
    m_summary->setText(summary(static_cast<int>(m_storage.selection.selection().size()), bytes));
    m_selectionRow->show();
}

void SelectionBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Appearance a = Appearance::of(this);
    // The bar's material: the card surface, a little see-through, with a line over its top edge.
    p.fillRect(rect(), withOpacity(Palette::surface.resolve(a), 0.94));
    // Painted after the surface, so the line stays on top of it.
    p.fillRect(QRectF(0, 0, width(), 1), SystemColor::separator(a));
}

} // namespace sprylo
