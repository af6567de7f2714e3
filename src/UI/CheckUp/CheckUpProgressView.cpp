/*
 * Draws a running check-up as a card with one row per step and keeps it current as the run moves
 * on. The whole state comes in through setRun, which compares it with what the rows were last laid
 * out for. If that is unchanged, only the figures of the move are rewritten in the standing
 * widgets; otherwise the rows are deleted and built again through row(). The static functions turn
 * steps and trash runs into texts, statuses and numbers and touch no widget.
 */
#include "UI/CheckUp/CheckUpProgressView.h"

#include "Core/ByteFormat.h"
#include "UI/CheckUp/CheckUpHeader.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/Divider.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace sprylo {

namespace {
// The least time between two showings of a move's figures.
constexpr int figuresMs = 200;
} // namespace

QString CheckUpProgressView::title(CheckUpEngine::Step step, int appCount, int updaterCount)
{
    switch (step) {
    case CheckUpEngine::Step::quittingApps:
        return appCount == 1 ? QStringLiteral("Quitting 1 app") : QStringLiteral("Quitting %1 apps").arg(appCount);
    case CheckUpEngine::Step::movingCaches: return QStringLiteral("Moving caches to the Trash");
    case CheckUpEngine::Step::turningOffUpdaters:
        return updaterCount == 1 ? QStringLiteral("Turning off 1 updater")
                                 : QStringLiteral("Turning off %1 updaters").arg(updaterCount);
    }
    return QString();
}

CheckUpProgressView::Status CheckUpProgressView::status(const QList<CheckUpEngine::Step>& steps,
                                                        const std::optional<CheckUpEngine::Step>& current, qsizetype index)
{
    if (!current)
        return Status::done;
    // indexOf gives -1 for a step not in the list, and that must be tested before the comparison:
    // against -1 every row would come out as waiting. With three steps and the second one current,
    // at is 1 and the rows read done, running, waiting.
    const qsizetype at = steps.indexOf(*current);
    if (at < 0 || index < at)
        return Status::done;
    return index == at ? Status::running : Status::waiting;
}

QString CheckUpProgressView::accessibilityValue(Status status)
{
    switch (status) {
    case Status::waiting: return QStringLiteral("Waiting");
    case Status::running: return QStringLiteral("Under way");
    case Status::done: return QStringLiteral("Done");
    }
    return QString();
}

CheckUpProgressView::Counter CheckUpProgressView::counter(const TrashRunController::Run& run)
{
    // Failed items count as handled, so the meter goes on past them. With 10 queued, 3 moved and 1
    // failed, handled is 4, shown is 5 and the fraction 0.4; with all 10 handled, shown is held at
    // 10 instead of 11. For an empty queue the divisor of at least 1 avoids dividing by zero.
    Counter c;
    c.queued = run.queued.size();
    c.handled = run.moved.size() + qsizetype(std::max<int64_t>(run.failedCount, 0));
    c.shown = std::min(c.handled + 1, c.queued);
    c.fraction = double(c.handled) / double(std::max<qsizetype>(c.queued, 1));
    return c;
}

CheckUpProgressView::CheckUpProgressView(CheckUpScope scope, QWidget* parent)
    : QWidget(parent)
    , m_figures(new PacedUpdate(figuresMs, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(18);
    column->addWidget(
        new CheckUpHeader(scope, std::nullopt,
                          QStringLiteral("Sprylo does one thing at a time and checks each again just before it changes."), this));
    auto* list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_list->setSpacing(Spacing::none);
    m_card = card(list, 4, 14);
    column->addWidget(m_card);
    auto* footer = new TextLabel(QStringLiteral("You can leave this page. The result waits here."),
                                 Fonts::system(TextStyle::callout), ColorRoles::secondary(), this);
    footer->setAlignment(Qt::AlignHCenter);
    footer->setWrapping(true);
    column->addWidget(footer);
}

void CheckUpProgressView::setRun(const QList<CheckUpEngine::Step>& steps, const std::optional<CheckUpEngine::Step>& current,
                                 int appCount, int updaterCount, const std::optional<TrashRunController::Run>& trashRun)
{
    // A step of the move changes its figures alone: they change in place, so
    // the card keeps its rows (and its spinner turning) between two steps
    // instead of being laid out anew, blank until the next turn, each time.
    const Shown shown {steps,
                       current,
                       appCount,
                       updaterCount,
                       trashRun.has_value(),
                       trashRun ? trashRun->phase.kind : TrashRunController::Run::Phase::Kind::moving};
    // m_shown is empty before the first call and so equals nothing, which makes that call lay out
    // the rows.
    if (m_shown == shown) {
        if (!trashRun)
            return;
        // The update may run after this call has returned, so it carries its own copies of the
        // numbers and checks the widgets when it runs. The checks are separate because the bytes
        // label outlasts the meter and the counter, which are there only while the move is under
        // way.
        m_figures->request([this, c = counter(*trashRun), movedBytes = trashRun->movedBytes] {
            if (m_meter && m_counter) {
                m_meter->setFraction(c.fraction);
                m_counter->setChangingText(QStringLiteral("%1 of %2").arg(c.shown).arg(c.queued));
            }
            if (m_movedBytes)
                m_movedBytes->setChangingText(ByteFormat::diskBytes(movedBytes));
        });
        return;
    }
    // Comes before the deletions below, since a figures update writes to widgets that are about to
    // go.
    m_figures->reset();
    m_shown = shown;
    // takeAt hands over the layout item alone, so the widget has to be deleted on its own.
    // Deleting a row takes its child labels and meter with it.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The pointers into the old rows would dangle from here on. They are cleared before the loop
    // because row() sets them again as it builds, and stay null when no row needs them.
    m_rows.clear();
    m_dividers = 0;
    m_meter = nullptr;
    m_counter = nullptr;
    m_movedBytes = nullptr;
    m_quittingNote = nullptr;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        QWidget* r = row(steps.at(i), status(steps, current, i), appCount, updaterCount, trashRun);
        m_rows << r;
        m_list->addWidget(r);
        if (i + 1 < steps.size()) {
            m_list->addWidget(new Divider(40, 0, 1.0, nullptr));
            ++m_dividers;
        }
    }
}

// Builds one row and, as a side effect, points m_meter, m_counter, m_movedBytes and m_quittingNote
// at the widgets it makes. The row has no parent until setRun adds it to the list's layout.
QWidget* CheckUpProgressView::row(CheckUpEngine::Step step, Status status, int appCount, int updaterCount,
                                  const std::optional<TrashRunController::Run>& trashRun)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(Spacing::m, Spacing::m, Spacing::m, Spacing::m);
    h->setSpacing(Spacing::l);
    QWidget* symbol = nullptr;
    switch (status) {
    case Status::waiting: symbol = new SymbolView(QStringLiteral("circle.dashed"), 16, ColorRoles::tertiary(), row); break;
    case Status::running: symbol = new ActivitySpinner(16, row); break;
    case Status::done:
        symbol = new SymbolView(QStringLiteral("checkmark.circle.fill"), 16, ColorRoles::of(Palette::normal), row);
        break;
    }
    // The same box for the spinner and the symbols keeps the titles in one line and still when a
    // row changes status.
    symbol->setFixedSize(20, 20);
    h->addWidget(symbol, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    const QString stepTitle = title(step, appCount, updaterCount);
    text->addWidget(new TextLabel(stepTitle, Fonts::system(TextStyle::body, QFont::DemiBold),
                                  status == Status::waiting ? ColorRoles::secondary() : ColorRoles::primary(), row));
    if (step == CheckUpEngine::Step::quittingApps && status == Status::running) {
        m_quittingNote = new TextLabel(QStringLiteral("If an app asks to save your work, answer it and Sprylo carries on."),
                                       Fonts::system(TextStyle::callout), ColorRoles::secondary(), row);
        m_quittingNote->setWrapping(true);
        text->addWidget(m_quittingNote);
    }
    if (step == CheckUpEngine::Step::movingCaches && status == Status::running && trashRun) {
        const Counter c = counter(*trashRun);
        auto* progress = new QHBoxLayout;
        progress->setContentsMargins(Spacing::none, 3, Spacing::none, Spacing::none);
        progress->setSpacing(Spacing::s);
        m_meter = new MeterBar(c.fraction, ColorRoles::of(Palette::normal), MeterBar::levelStyle(), row);
        m_meter->setFixedHeight(5);
        progress->addWidget(m_meter, 1, Qt::AlignVCenter);
        m_counter = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::footnote)),
                                  ColorRoles::secondary(), row);
        m_counter->setChangingText(QStringLiteral("%1 of %2").arg(c.shown).arg(c.queued));
        progress->addWidget(m_counter, 0, Qt::AlignVCenter);
        text->addLayout(progress);
    }
    h->addLayout(text, 1);
    h->addSpacing(Spacing::s);
    // Unlike the meter, the amount is shown for a finished move too, so it stays in view while
    // later steps run.
    if (step == CheckUpEngine::Step::movingCaches && status != Status::waiting && trashRun) {
        m_movedBytes = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::title3, QFont::DemiBold)),
                                     ColorRoles::of(Palette::normal), row);
        m_movedBytes->setChangingText(ByteFormat::diskBytes(trashRun->movedBytes));
        h->addWidget(m_movedBytes, 0, Qt::AlignTop);
    }
    row->setAccessibleName(stepTitle);
    // The status is otherwise told by symbol and colour alone, so it is given in words here.
    row->setAccessibleDescription(accessibilityValue(status));
    row->setProperty("accessibilityValue", accessibilityValue(status));
    return row;
}

} // namespace sprylo
