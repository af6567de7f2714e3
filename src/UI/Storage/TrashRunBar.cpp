/*
 * Shows one run of moving items to the Trash as a single row that changes with the run's phase:
 * progress while moving, a result with buttons once moved, and the space gained once emptied. Each
 * new state comes in through setRun, which either updates the figures in place or has the row torn
 * down and built again. During a move the bar keeps a copy of the run without its sets, so
 * anything that needs their sizes must read the run passed in. The widget pointers belong to the
 * current phase and are null in phases that don't use them.
 */
#include "UI/Storage/TrashRunBar.h"

#include "Core/ByteFormat.h"
#include "Platform/FileManager.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/CloseButton.h"
#include "UI/Components/Widgets/HoverButton.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/ShowTrash.h"
#include "UI/Storage/StorageQuestions.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

using PhaseKind = TrashRunController::Run::Phase::Kind;

// The least time between two showings of a move's figures.
constexpr int movingFiguresMs = 200;

// Digits of equal width keep a changing figure from shifting its neighbours as it counts.
QFont tabular(double size, QFont::Weight weight = QFont::Normal)
{
    return Fonts::withTabularDigits(Fonts::system(size, weight));
}

// A state's symbol that bounces once when the state is shown.
class BouncingSymbol : public QWidget {
public:
    // The bounce starts on construction, so it plays again whenever a rebuild makes a new symbol;
    // setRun avoids needless rebuilds partly for that effect's sake.
    BouncingSymbol(const QString& name, double size, const PaletteColor& color, QWidget* parent)
        : QWidget(parent)
        , m_name(name)
        , m_size(size)
        , m_color(color)
        , m_bounce(new QVariantAnimation(this))
    {
        // Rounded up so that a fractional box is not cut: a side of 30.2 becomes 31.
        const int side = static_cast<int>(std::ceil(Symbol::boxSide(size)));
        setFixedSize(side, side);
        setAccessibleName(QString());
        m_bounce->setDuration(450);
        // Over 450 ms the scale peaks at 1.22 after about 158 ms, dips to 0.95 at 315 ms and ends
        // at its natural size.
        m_bounce->setKeyValueAt(0, 1.0);
        m_bounce->setKeyValueAt(0.35, 1.22);
        m_bounce->setKeyValueAt(0.7, 0.95);
        m_bounce->setKeyValueAt(1, 1.0);
        connect(m_bounce, &QVariantAnimation::valueChanged, this, [this] { update(); });
        m_bounce->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double scale = m_bounce->state() == QAbstractAnimation::Running ? m_bounce->currentValue().toDouble() : 1.0;
        const QPointF c = QRectF(rect()).center();
        // Scaling works from the origin, so the centre is moved there and back; otherwise the
        // symbol would slide towards the lower right as it grows.
        p.translate(c);
        p.scale(scale, scale);
        p.translate(-c);
        Symbol::paint(p, QRectF(rect()), m_name, m_color.in(this));
    }

private:
    QString m_name;
    double m_size;
    PaletteColor m_color;
    QVariantAnimation* m_bounce;
};

} // namespace

TrashRunBar::TrashRunBar(const TrashRunController::Run& run, const std::optional<VolumeCapacity>& volume,
                         const StorageParts& storage, QWidget* parent)
    : QWidget(parent)
    , m_run(shownPart(run))
    , m_volume(volume)
    , m_storage(storage)
    , m_movingFigures(new PacedUpdate(movingFiguresMs, this))
    , m_row(new QHBoxLayout(this))
    , m_meterAnimation(new QVariantAnimation(this))
{
    m_row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_row->setSpacing(Spacing::l);
    // A spring that settles in about 0.4 s.
    m_meterAnimation->setDuration(400);
    m_meterAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // The animation outlives the meter, which exists only in the moving phase, hence the check for
    // null.
    connect(m_meterAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (m_meter)
            m_meter->setFraction(v.toDouble());
    });
    // Takes the full run, not m_run, whose sets are already emptied if a move is under way.
    rebuild(run);
}

// Names the item being worked on, so it is one ahead of those finished, failures included. With 10
// queued, 3 moved and 1 failed it reads "5 of 10"; after the last item the minimum holds it at "10
// of 10". An empty queue gives "0 of 0".
QString TrashRunBar::progressText(const TrashRunController::Run& run)
{
    const int64_t total = run.queued.size();
    const int64_t done = run.moved.size() + run.failedCount;
    return QString::number(std::min(done + 1, total)) + QStringLiteral(" of ") + QString::number(total);
}

// Counts finished items only, so the same 4 of 10 fill 0.4 of the meter while the text says 5. The
// divisor is at least 1, which makes an empty queue 0 rather than a division by zero.
double TrashRunBar::progressFraction(const TrashRunController::Run& run)
{
    const double done = static_cast<double>(run.moved.size() + run.failedCount);
    return done / static_cast<double>(std::max<qsizetype>(run.queued.size(), 1));
}

QString TrashRunBar::movedTitle(const TrashRunController::Run& run)
{
    if (run.moved.isEmpty())
        return QStringLiteral("Nothing was moved");
    return QStringLiteral("Moved ") + ByteFormat::diskBytes(run.movedBytes) + QStringLiteral(" to the Trash");
}

// With nothing moved, the pointer to the note is the whole text, and the failure count and Put
// Back remark are skipped. Otherwise sentences are appended in order: 1 moved, 2 failed and no Put
// Back gives all three.
QString TrashRunBar::movedDetail(int movedCount, int64_t failedCount, bool canPutBack)
{
    if (movedCount == 0)
        return QStringLiteral("The note at the top says why.");
    QString text = QString::number(movedCount) + (movedCount == 1 ? QStringLiteral(" item") : QStringLiteral(" items"))
        + QStringLiteral(". Empty the Trash to give the space back to your disk.");
    if (failedCount > 0)
        text += QLatin1Char(' ') + QString::number(failedCount)
            + QStringLiteral(" couldn’t be moved; the note at the top says why.");
    if (!canPutBack)
        text += QStringLiteral(" Put Back isn’t available for these, as Sprylo can’t control your file manager.");
    return text;
}

// A gain only on other disks gets a title of its own, so the text never claims that this disk
// gained nothing. If both gains are zero, the ordinary title is used with a zero size.
QString TrashRunBar::emptiedTitle(const TrashRunController::Run::Phase& phase)
{
    const uint64_t others = phase.otherDisksGainedBytes;
    if (phase.gainedBytes == 0 && others > 0)
        return TrashBinController::otherDisksGained(others);
    return QStringLiteral("Your disk gained ") + ByteFormat::diskBytes(phase.gainedBytes)
        + (others > 0 ? TrashBinController::onOtherDisks(others) : QString());
}

void TrashRunBar::setRun(const TrashRunController::Run& run, const std::optional<VolumeCapacity>& volume)
{
    // Must be worked out before m_run is replaced below, as it compares the new phase with the old
    // one. Two emptied phases count as the same only if their figures match too.
    const bool samePhase = m_shownKind == run.phase.kind && (run.phase.kind != PhaseKind::emptied || run.phase == m_run.phase);
    m_volume = volume;
    if (samePhase && run.phase.kind == PhaseKind::moving) {
        // A step of the move: its figures, read from the run as it stands.
        // The run is not kept: a copy would share the run's sets, and the
        // controller would have to copy them whole at its next step.
        updateMoving(run);
        return;
    }
    m_run = shownPart(run);
    // A moved phase is rebuilt each time, since its counts and sizes can change without a change
    // of kind. An unchanged emptied phase is left alone, so its symbol doesn't bounce again.
    if (!samePhase || run.phase.kind == PhaseKind::moved)
        rebuild(run);
}

TrashRunController::Run TrashRunBar::shownPart(const TrashRunController::Run& run)
{
    // While the move goes on, the bar keeps no share of the run's sets: the
    // controller would copy each whole at its next step. What it shows of
    // them is their sizes, read from the run at each step.
    if (run.phase.kind != PhaseKind::moving)
        return run;
    // The copy shares the sets only until they are replaced below. The phase, moved bytes and
    // failure count stay usable, but the sizes of these sets read as zero.
    TrashRunController::Run shown = run;
    shown.queued = {};
    shown.moved = {};
    shown.refilled = {};
    shown.inTrash = {};
    return shown;
}

void TrashRunBar::clear()
{
    while (QLayoutItem* item = m_row->takeAt(0)) {
        // Deletion waits for the event loop, so a rebuild reached from a click on one of these
        // buttons doesn't destroy the button while its signal is still being delivered.
        if (QWidget* w = item->widget())
            w->deleteLater();
        else if (QLayout* l = item->layout())
            l->deleteLater();
        // Frees only the layout's wrapper; a widget item doesn't own its widget.
        delete item;
    }
    m_title = m_detail = m_progress = m_amount = nullptr;
    // The paced function writes through the progress, amount and meter pointers without checking
    // them, so it has to be reset together with them.
    m_movingFigures->reset();
    m_meter = nullptr;
    m_gainedBar = nullptr;
    m_show = nullptr;
    m_empty = nullptr;
    m_close = nullptr;
    m_symbolName.clear();
    m_meterAnimation->stop();
}

// Expects m_run to be set already. The phase and the finished states are read from m_run, while
// the run passed in serves the moving figures.
void TrashRunBar::rebuild(const TrashRunController::Run& run)
{
    clear();
    m_shownKind = m_run.phase.kind;
    auto* texts = new QWidget(this);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);

    switch (m_run.phase.kind) {
    case PhaseKind::moving: {
        m_row->addWidget(new ActivitySpinner(16, this), 0, Qt::AlignVCenter);
        column->setSpacing(Spacing::xxs);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(Spacing::xs);
        m_title = new TextLabel(QStringLiteral("Moving to the Trash"), Fonts::system(TextStyle::body, QFont::DemiBold),
                                ColorRoles::primary(), texts);
        heading->addWidget(m_title);
        m_progress = new TextLabel(QString(), tabular(TextStyle::callout), ColorRoles::secondary(), texts);
        heading->addWidget(m_progress);
        heading->addStretch(1);
        column->addLayout(heading);
        // Starts at the run's present fraction, so a bar built halfway through a move doesn't grow
        // from zero.
        m_meter = new MeterBar(progressFraction(run), ColorRoles::of(Palette::normal), MeterBar::levelStyle(), texts);
        m_meter->setFixedHeight(5);
        m_meter->setMaximumWidth(260);
        m_meter->setMinimumWidth(120);
        column->addWidget(m_meter);
        m_row->addWidget(texts, 0, Qt::AlignVCenter);
        m_row->addStretch(1);
        m_amount = new TextLabel(QString(), tabular(TextStyle::title2, QFont::DemiBold), ColorRoles::of(Palette::normal), this);
        m_row->addWidget(m_amount, 0, Qt::AlignVCenter);
        setAccessibleName(QStringLiteral("Moving to the Trash"));
        // Fills the labels made empty above, so it has to follow the creation of both labels and
        // the meter.
        updateMoving(run);
        break;
    }
    case PhaseKind::moved: {
        // The set is complete here, because it is stripped from the kept run only while moving.
        const int count = static_cast<int>(m_run.moved.size());
        m_symbolName = count == 0 ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("checkmark.circle.fill");
        m_row->addWidget(new BouncingSymbol(m_symbolName, 26, count == 0 ? Palette::warning : Palette::normal, this), 0,
                         Qt::AlignVCenter);
        column->setSpacing(Spacing::xxxs);
        m_title = new TextLabel(movedTitle(m_run), tabular(TextStyle::subtitle, QFont::DemiBold), ColorRoles::primary(), texts);
        column->addWidget(m_title);
        m_detail = new TextLabel(movedDetail(count, m_run.failedCount, m_run.canPutBack), Fonts::system(TextStyle::callout),
                                 ColorRoles::secondary(), texts);
        m_detail->setWrapping(true);
        column->addWidget(m_detail);
        m_row->addWidget(texts, 1, Qt::AlignVCenter);
        m_row->addSpacing(Spacing::l);
        // With nothing moved there is nothing to show or empty, so both buttons are left out.
        if (count >= 1) {
            m_show = new StandardButton(QStringLiteral("Show in Trash"), StandardButton::ControlSize::regular);
            connect(m_show, &QAbstractButton::clicked, this, [] { ShowTrash::run(); });
            m_row->addWidget(m_show, 0, Qt::AlignVCenter);
            m_empty = new InkLinkButton(QStringLiteral("Empty Trash"), this);
            m_empty->setSystemLinkStyle(13);
            connect(m_empty, &QAbstractButton::clicked, this, [this] { StorageQuestions::emptyTrash(m_storage.engine); });
            m_row->addWidget(m_empty, 0, Qt::AlignVCenter);
        }
        // Removes the name that the moving phase may have set, since the same bar lives on through
        // the phases.
        setAccessibleName(QString());
        break;
    }
    case PhaseKind::emptied: {
        m_symbolName = QStringLiteral("internaldrive.fill");
        m_row->addWidget(new BouncingSymbol(m_symbolName, 22, Palette::normal, this), 0, Qt::AlignVCenter);
        column->setSpacing(Spacing::xs);
        m_title = new TextLabel(emptiedTitle(m_run.phase), tabular(TextStyle::subtitle, QFont::DemiBold), ColorRoles::primary(),
                                texts);
        column->addWidget(m_title);
        // This disk's free space before and after, where it gained
        // something and the free space shows what the run's items gave back.
        if (m_run.phase.gainedBytes > 0 && m_run.phase.freeAfter > m_run.phase.freeBefore) {
            auto* figures = new QHBoxLayout;
            figures->setSpacing(Spacing::m);
            // Without a known volume there is no total to draw against, so the meter is left out
            // and the before and after text stands alone.
            if (m_volume) {
                m_gainedBar = MeterBar::gained(m_volume->totalBytes, m_run.phase.freeBefore, m_run.phase.freeAfter,
                                               MeterBar::levelStyle(), texts);
                m_gainedBar->setFixedSize(180, 8);
                figures->addWidget(m_gainedBar, 0, Qt::AlignVCenter);
            }
            m_detail = new TextLabel(ByteFormat::diskBytes(m_run.phase.freeBefore) + QStringLiteral(" → ")
                                         + ByteFormat::diskBytes(m_run.phase.freeAfter) + QStringLiteral(" free"),
                                     tabular(TextStyle::callout), ColorRoles::secondary(), texts);
            figures->addWidget(m_detail, 0, Qt::AlignVCenter);
            figures->addStretch(1);
            column->addLayout(figures);
        }
        m_row->addWidget(texts, 1, Qt::AlignVCenter);
        // m_detail is null when the free space figures were skipped, as clear resets it before
        // each build.
        setAccessibleName(m_detail ? m_title->text() + QStringLiteral(", ") + m_detail->text() : m_title->text());
        break;
    }
    }
    if (m_run.phase.kind != PhaseKind::moving) {
        m_close = new CloseButton(QStringLiteral("Close"), 22, 11, this);
        // The bar doesn't take itself away; it asks the controller to dismiss the run.
        connect(m_close, &QAbstractButton::clicked, this, [this] { m_storage.trashRuns.dismiss(); });
        m_row->addWidget(m_close, 0, Qt::AlignVCenter);
    }
}

void TrashRunBar::updateMoving(const TrashRunController::Run& run)
{
    // In a steady stream of steps the meter takes each one as it comes: a
    // glide between steps a fifth of a second apart would draw the bar
    // without pause for the whole move.
    const bool glide = !m_movingFigures->isStreaming();
    // The figures are captured by value because the function may run after this call has returned,
    // when the run could have moved on or be gone.
    m_movingFigures->request(
        [this, glide, progress = progressText(run), movedBytes = run.movedBytes, target = progressFraction(run)] {
            m_progress->setText(progress);
            m_amount->setText(ByteFormat::diskBytes(movedBytes));
            // The meter jumps when motion is reduced, the bar is hidden or steps are streaming. A
            // glide in progress is stopped first, or its next tick would overwrite the new
            // fraction.
            if (Appearance::of(this).reduceMotion() || !isVisible() || !glide) {
                m_meterAnimation->stop();
                m_meter->setFraction(target);
            } else if (target != m_meter->fraction()) {
                m_meterAnimation->stop();
                // A new glide starts from what is drawn now, not from the old target: interrupted
                // at 0.3 on its way to 0.4, the meter goes on from 0.3 to 0.5 without a jump.
                m_meterAnimation->setStartValue(m_meter->fraction());
                m_meterAnimation->setEndValue(target);
                m_meterAnimation->start();
            }
        });
}

} // namespace sprylo
