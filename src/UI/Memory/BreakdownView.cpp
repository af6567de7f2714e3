/*
 * Builds the breakdown's widgets once and afterwards changes their contents in place. The
 * constructor lays out an empty bar and blank value labels, then ends with setSnapshot, so the
 * first fill and later updates take the same path. segments() supplies names, sizes, colors and
 * help to both the bar and the legend, which keeps the two in one order. The static helpers work
 * from their arguments alone and touch no widget.
 */
#include "UI/Memory/BreakdownView.h"

#include "Core/ByteFormat.h"
#include "UI/Components/Widgets/ColorDot.h"
#include "UI/Components/Widgets/Divider.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace sprylo {

namespace {

// Shared by the meter bar's style and barPieces, so that both work with the same spacing.
constexpr double gap = 1;

QString swapHelp()
{
    return QStringLiteral("Memory pushed out to disk. Reading it back is what makes a computer feel slow.");
}

// Passing the row to the layout's constructor installs the layout on it, and the row then owns it.
// Margins are zeroed because Qt would otherwise apply the style's defaults and indent the rows
// against the bar.
QHBoxLayout* rowLayout(QWidget* row, int spacing)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->setSpacing(spacing);
    return layout;
}

// Tabular digits all have one width, so a value doesn't jitter sideways when its digits change
// between snapshots.
QFont valueFont()
{
    return Fonts::withTabularDigits(Fonts::system(TextStyle::footnote));
}

} // namespace

BreakdownView::BreakdownView(const MemorySnapshot& snapshot, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::s);

    // Starts with no segments and a zero total; setSnapshot at the end of the constructor supplies
    // the real ones.
    m_bar = new MeterBar(QList<MeterSegment>(), 0,
                         MeterBar::Style {.barHeight = barHeight, .radius = 4, .gap = gap, .filler = ColorRoles::primary(0.08)},
                         this);
    column->addWidget(m_bar);

    auto* legend = new QVBoxLayout;
    legend->setSpacing(Spacing::xxs);
    // Only the name, color and help are used here, as they don't depend on the snapshot. The value
    // label stays blank and is appended to m_values in segment order, which is how setSnapshot
    // finds it again by index.
    for (const Segment& segment : segments(snapshot)) {
        auto* row = new QWidget(this);
        auto* layout = rowLayout(row, 7);
        layout->addWidget(new ColorDot(segment.color, 7, row), 0, Qt::AlignVCenter);
        layout->addWidget(new TextLabel(segment.name, Fonts::system(TextStyle::footnote), ColorRoles::primary(), row));
        layout->addStretch(1);
        auto* value = new TextLabel(QString(), valueFont(), ColorRoles::secondary(), row);
        layout->addWidget(value);
        row->setToolTip(segment.help);
        legend->addWidget(row);
        m_rows << row;
        m_values << value;
    }
    column->addLayout(legend);

    column->addWidget(new Divider(0.5, this));

    auto* usedRow = new QWidget(this);
    auto* usedLayout = rowLayout(usedRow, 0);
    usedLayout->addWidget(
        new TextLabel(QStringLiteral("Used"), Fonts::system(TextStyle::footnote, QFont::Medium), ColorRoles::primary(), usedRow));
    usedLayout->addStretch(1);
    m_used = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::footnote, QFont::Medium)),
                           ColorRoles::primary(), usedRow);
    usedLayout->addWidget(m_used);
    column->addWidget(usedRow);

    m_swapRow = new QWidget(this);
    auto* swapLayout = rowLayout(m_swapRow, 0);
    swapLayout->addWidget(
        new TextLabel(QStringLiteral("Swap used"), Fonts::system(TextStyle::footnote), ColorRoles::secondary(), m_swapRow));
    swapLayout->addStretch(1);
    m_swap = new TextLabel(QString(), valueFont(), ColorRoles::secondary(), m_swapRow);
    swapLayout->addWidget(m_swap);
    m_swapRow->setToolTip(swapHelp());
    column->addWidget(m_swapRow);

    // Has to come last: it writes to the bar and to the value labels created above.
    setSnapshot(snapshot);
}

void BreakdownView::setSnapshot(const MemorySnapshot& snapshot)
{
    m_snapshot = snapshot;
    const QList<Segment> list = segments(snapshot);
    QList<MeterSegment> parts;
    for (const Segment& segment : list)
        parts << MeterSegment {segment.name, double(segment.bytes), segment.color};
    m_bar->setSegments(parts, double(snapshot.totalBytes));
    // Pairs values with labels by position. The second bound keeps the index inside m_values
    // should the two lists ever differ in length.
    for (int i = 0; i < list.size() && i < m_values.size(); ++i)
        m_values[i]->setText(ByteFormat::bytes(list[i].bytes));
    m_used->setText(ByteFormat::bytes(snapshot.usedBytes()) + QStringLiteral(" of ") + ByteFormat::bytes(snapshot.totalBytes));
    m_swap->setText(ByteFormat::bytes(snapshot.swapUsedBytes));
    // The lambda is wrapped in ColorRole explicitly so that both branches of the conditional have
    // the same type. The color is set on each call, so the row also returns to secondary once swap
    // use drops.
    m_swap->setColorRole(isSwapHigh(snapshot) ? ColorRole([](Appearance a) { return SystemColor::orange(a); })
                                              : ColorRoles::secondary());
}

// The constructor and setSnapshot both rely on this order, since legend values are matched by
// index. Colors are functions of the appearance, not fixed values, so one segment list serves
// light and dark.
QList<BreakdownView::Segment> BreakdownView::segments(const MemorySnapshot& s)
{
    return {
        {QStringLiteral("App Memory"), s.appMemoryBytes, [](Appearance a) { return SystemColor::yellow(a); },
         QStringLiteral("Memory held by running applications.")},
        {QStringLiteral("Kernel"), s.wiredBytes, [](Appearance a) { return SystemColor::red(a); },
         QStringLiteral("Held by the kernel for itself and for memory locked in place. It can’t be swapped out or freed.")},
        {QStringLiteral("Compressed"), s.compressedBytes, [](Appearance a) { return SystemColor::blue(a); },
         QStringLiteral("Squeezed to fit more in RAM. This is the system working well, not a problem.")},
        {QStringLiteral("Cached Files"), s.cachedFilesBytes, [](Appearance a) { return SystemColor::green(a); },
         QStringLiteral("Recently used files kept around to speed things up. Released instantly when needed, "
                        "so this is not memory you are missing.")},
    };
}

QList<QRectF> BreakdownView::barPieces(const QList<uint64_t>& bytes, uint64_t total, double width, double height)
{
    QList<QRectF> pieces;
    double x = 0;
    for (const uint64_t b : bytes) {
        // Shares are taken of the full width, without deducting the gaps. With sizes 4 and 2 of 8
        // in a width of 100, the pieces are 50 wide at 0 and 25 wide at 51, and the filler gets 23
        // at 77.
        const double w = total == 0 ? 0 : double(b) / double(total) * width;
        pieces << QRectF(x, 0, w, height);
        x += w + gap;
    }
    // Clamped at zero because the gaps can carry x past the width when the segments fill the
    // total.
    pieces << QRectF(x, 0, std::max(0.0, width - x), height);
    return pieces;
}

// A zero swap total returns false before the division. The limit itself doesn't count as high: 4
// of 5 is exactly 0.8 and stays secondary, while 4.1 of 5 turns orange.
bool BreakdownView::isSwapHigh(const MemorySnapshot& s)
{
    return s.swapTotalBytes > 0 && double(s.swapUsedBytes) / double(s.swapTotalBytes) > 0.8;
}

} // namespace sprylo
