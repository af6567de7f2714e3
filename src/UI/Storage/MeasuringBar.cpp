/*
 * Shows a disk measurement as it comes in, with one Progress value handed to all the parts
 * together. MeasuringBar::setProgress passes it to the segment bar, the small meter, the status
 * line and the list of sizes; the constructor builds these first and then calls it, so the first
 * value takes the same path as later ones. The segment bar notes which kinds its first value held
 * and starts a clock for each kind that comes later, and its painting reads these clocks to bring
 * the new pieces in.
 */
#include "UI/Storage/MeasuringBar.h"

#include "Core/ByteFormat.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/DiskKindColor.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace sprylo {

namespace {

constexpr double kBarHeight = 18;
constexpr double kRadius = 5;
constexpr int kEnterMs = 350;

// The bar of measured categories; each new one fades in (and grows from its
// leading edge unless motion is reduced) as it arrives.
class SegmentBar : public QWidget {
public:
    explicit SegmentBar(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(static_cast<int>(kBarHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QString());
        m_tick.setInterval(16);
        // The timer runs only while a piece is entering. The last tick still asks for a repaint,
        // which then draws the pieces in their final state.
        connect(&m_tick, &QTimer::timeout, this, [this] {
            update();
            if (!entering())
                m_tick.stop();
        });
    }

    void setProgress(const BreakdownController::Progress& progress, uint64_t total)
    {
        // What was measured before the bar came on screen is there at once:
        // only a category that arrives while it is shown enters.
        if (!m_started) {
            // The first call counts even when nothing is measured yet; the first category to
            // arrive after it then enters with the fade.
            m_started = true;
            for (const DiskBreakdown::Category& c : progress.measured)
                m_present.insert(c.kind);
        }
        for (const DiskBreakdown::Category& c : progress.measured) {
            // A kind gets its clock once, so later calls with the same categories do not start its
            // fade again.
            if (!m_present.contains(c.kind) && !m_arrived.contains(c.kind)) {
                QElapsedTimer clock;
                clock.start();
                m_arrived.insert(c.kind, clock);
                m_tick.start();
            }
        }
        m_progress = progress;
        m_total = total;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Appearance::of(this);
        MeterBar::Drawing d;
        d.track = QRectF(rect());
        d.radius = kRadius;
        d.trackColor = withOpacity(SystemColor::primary(a), 0.08);
        const QList<double> widths = MeasuringBar::segmentWidths(m_progress, m_total, width());
        double x = 0;
        // segmentWidths gives one width per measured category in the same order, so i is valid in
        // both lists.
        for (int i = 0; i < widths.size(); ++i) {
            const DiskBreakdown::Kind kind = m_progress.measured[i].kind;
            const double t = enterProgress(kind);
            // A piece starts at 60% of its width: one of 100 is drawn 60 wide at t = 0 and 100
            // wide at t = 1. With reduced motion only its opacity changes.
            const double w = a.reduceMotion() ? widths[i] : widths[i] * (0.6 + 0.4 * t);
            d.pieces << MeterBar::Piece {QRectF(x, 0, w, height()), withOpacity(diskKindColor(kind)(a), t)};
            // Steps by the final width, not the drawn one, so the pieces after it stand still
            // while this one grows. The 1 is the gap that segmentWidths took off.
            x += widths[i] + 1;
        }
        MeterBar::paint(p, d);
    }

private:
    // How far a kind has come in, from 0 to 1; a kind without a clock is fully there. Halfway, at
    // 175 ms, the curve gives 1 - 0.5³ = 0.875, so the piece is drawn at 0.95 of its width. The
    // clock runs on after the fade, hence the cap at 1.
    double enterProgress(DiskBreakdown::Kind kind) const
    {
        const auto it = m_arrived.constFind(kind);
        if (it == m_arrived.constEnd())
            return 1;
        return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::min(1.0, it->elapsed() / double(kEnterMs)));
    }
    bool entering() const
    {
        for (const QElapsedTimer& clock : m_arrived)
            if (clock.elapsed() < kEnterMs)
                return true;
        return false;
    }

    BreakdownController::Progress m_progress;
    uint64_t m_total = 0;
    bool m_started = false;
    QSet<DiskBreakdown::Kind> m_present; // measured before the bar was made
    // Entries stay after the fade, since they also mark a kind as already seen.
    QHash<DiskBreakdown::Kind, QElapsedTimer> m_arrived;
    QTimer m_tick;
};

} // namespace

MeasuringBar::MeasuringBar(const BreakdownController::Progress& progress, uint64_t total, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::s);
    m_bar = new SegmentBar(this);
    column->addWidget(m_bar);
    auto* row = new QHBoxLayout;
    row->setSpacing(Spacing::s);
    m_progressBar = new MeterBar(0, ColorRoles::of(Palette::accent), MeterBar::levelStyle(), this);
    m_progressBar->setFixedSize(90, 4);
    row->addWidget(m_progressBar, 0, Qt::AlignVCenter);
    m_status = new TextLabel(QString(), Fonts::system(TextStyle::footnote), ColorRoles::secondary(), this);
    m_status->setElided(true);
    row->addWidget(m_status, 1, Qt::AlignVCenter);
    column->addLayout(row);
    m_sizes = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::footnote)), ColorRoles::secondary(), this);
    m_sizes->setWrapping(true);
    column->addWidget(m_sizes);
    setProgress(progress, total);
}

void MeasuringBar::setProgress(const BreakdownController::Progress& progress, uint64_t total)
{
    m_progress = progress;
    m_total = total;
    // The header knows m_bar only as a QWidget because SegmentBar is local to this source file.
    // The cast holds as long as the constructor puts a SegmentBar there.
    static_cast<SegmentBar*>(m_bar)->setProgress(progress, total);
    // With nothing planned the divisor is 1, which gives an empty meter and not a division by
    // zero.
    static_cast<MeterBar*>(m_progressBar)
        ->setFraction(double(progress.measured.size()) / double(std::max<qsizetype>(progress.planned.size(), 1)));
    m_status->setText(status(progress));
    m_sizes->setText(sizes(progress));
    m_sizes->setVisible(!progress.measured.isEmpty());
    setAccessibleName(
        QStringLiteral("Calculating the disk, %1 of %2 categories done").arg(progress.measured.size()).arg(progress.planned.size()));
}

QString MeasuringBar::status(const BreakdownController::Progress& progress)
{
    const QList<DiskBreakdown::Kind> pending = progress.pending();
    if (pending.isEmpty())
        return QStringLiteral("Adding up the system and swap…");
    QString text = QStringLiteral("Calculating ") + DiskBreakdown::title(pending.first());
    // The first pending category is named and the rest are counted, so a single one stands without
    // "and … more".
    if (pending.size() > 1)
        text += QStringLiteral(" and ") + QString::number(pending.size() - 1) + QStringLiteral(" more");
    return text + QStringLiteral(" · ") + QString::number(progress.measured.size()) + QStringLiteral(" of ")
        + QString::number(progress.planned.size());
}

QString MeasuringBar::sizes(const BreakdownController::Progress& progress)
{
    QStringList entries;
    for (const DiskBreakdown::Category& c : progress.measured)
        entries << DiskBreakdown::title(c.kind) + QLatin1Char(' ') + ByteFormat::diskBytes(c.bytes);
    return entries.join(QStringLiteral("  ·  "));
}

QList<double> MeasuringBar::segmentWidths(const BreakdownController::Progress& progress, uint64_t total, double width)
{
    QList<double> widths;
    // In a bar 200 wide, a quarter of the total gets 50 - 1 = 49. A share of 0.5% would get 1 - 1
    // = 0 and is raised to 2.
    for (const DiskBreakdown::Category& c : progress.measured)
        widths << (total == 0 ? 0.0 : std::max(width * (double(c.bytes) / double(total)) - 1, 2.0));
    return widths;
}

} // namespace sprylo
