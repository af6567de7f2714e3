#include "UI/Memory/BreakdownView.h"

#include "Core/ByteFormat.h"
#include "UI/Components/ColorDot.h"
#include "UI/Components/Divider.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Shapes.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace sprylo {

namespace {

constexpr double gap = 1;

QString swapHelp()
{
    return QStringLiteral("Memory pushed out to disk. Reading it back is what makes a computer feel slow.");
}

// The bar itself: the segments' blocks and the filler, clipped to a rounded rectangle.
class StackedBar : public QWidget {
public:
    explicit StackedBar(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(static_cast<int>(BreakdownView::barHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setSegments(QList<BreakdownView::Segment> segments, uint64_t total)
    {
        m_segments = std::move(segments);
        m_total = total;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Appearance::of(this);
        p.setClipPath(Shapes::continuousRoundedRect(rect(), 4));
        QList<uint64_t> bytes;
        for (const auto& s : std::as_const(m_segments))
            bytes << s.bytes;
        const QList<QRectF> pieces = BreakdownView::barPieces(bytes, m_total, width(), height());
        for (int i = 0; i < pieces.size(); ++i) {
            const QColor color = i < m_segments.size() ? m_segments[i].color(a) : withOpacity(SystemColor::primary(a), 0.08);
            p.fillRect(pieces[i], color);
        }
    }

private:
    QList<BreakdownView::Segment> m_segments;
    uint64_t m_total = 0;
};


QHBoxLayout* rowLayout(QWidget* row, int spacing)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QFont valueFont() { return Fonts::withTabularDigits(Fonts::system(11)); }

} // namespace

BreakdownView::BreakdownView(const MemorySnapshot& snapshot, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_bar = new StackedBar(this);
    column->addWidget(m_bar);

    auto* legend = new QVBoxLayout;
    legend->setSpacing(5);
    for (const Segment& segment : segments(snapshot)) {
        auto* row = new QWidget(this);
        auto* layout = rowLayout(row, 7);
        layout->addWidget(new ColorDot(segment.color, 7, row), 0, Qt::AlignVCenter);
        layout->addWidget(new TextLabel(segment.name, Fonts::system(11), ColorRoles::primary(), row));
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
    usedLayout->addWidget(new TextLabel(QStringLiteral("Used"), Fonts::system(11, QFont::Medium), ColorRoles::primary(), usedRow));
    usedLayout->addStretch(1);
    m_used = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(11, QFont::Medium)), ColorRoles::primary(), usedRow);
    usedLayout->addWidget(m_used);
    column->addWidget(usedRow);

    m_swapRow = new QWidget(this);
    auto* swapLayout = rowLayout(m_swapRow, 0);
    swapLayout->addWidget(new TextLabel(QStringLiteral("Swap used"), Fonts::system(11), ColorRoles::secondary(), m_swapRow));
    swapLayout->addStretch(1);
    m_swap = new TextLabel(QString(), valueFont(), ColorRoles::secondary(), m_swapRow);
    swapLayout->addWidget(m_swap);
    m_swapRow->setToolTip(swapHelp());
    column->addWidget(m_swapRow);

    setSnapshot(snapshot);
}

void BreakdownView::setSnapshot(const MemorySnapshot& snapshot)
{
    m_snapshot = snapshot;
    const QList<Segment> list = segments(snapshot);
    static_cast<StackedBar*>(m_bar)->setSegments(list, snapshot.totalBytes);
    for (int i = 0; i < list.size() && i < m_values.size(); ++i)
        m_values[i]->setText(ByteFormat::bytes(list[i].bytes));
    m_used->setText(ByteFormat::bytes(snapshot.usedBytes()) + QStringLiteral(" of ") + ByteFormat::bytes(snapshot.totalBytes));
    m_swap->setText(ByteFormat::bytes(snapshot.swapUsedBytes));
    m_swap->setColorRole(isSwapHigh(snapshot) ? ColorRole([](Appearance a) { return SystemColor::orange(a); })
                                              : ColorRoles::secondary());
}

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
        const double w = total == 0 ? 0 : double(b) / double(total) * width;
        pieces << QRectF(x, 0, w, height);
        x += w + gap;
    }
    pieces << QRectF(x, 0, std::max(0.0, width - x), height);
    return pieces;
}

bool BreakdownView::isSwapHigh(const MemorySnapshot& s)
{
    return s.swapTotalBytes > 0 && double(s.swapUsedBytes) / double(s.swapTotalBytes) > 0.8;
}

} // namespace sprylo
