/*
 * Draws a one-line legend with a tinted dot and a name for each kind of folder that holds measured
 * bytes. setItems() reduces a listing to its kinds and asks for a new size and repaint only when
 * they change. sizeHint() and paintEvent() both step through m_kinds by chipWidth(), so the drawn
 * chips fit the hinted width.
 */
#include "UI/Storage/FolderKindLegend.h"

#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/FolderKindStyle.h"

#include <QPainter>

namespace sprylo {

namespace {

constexpr double chipSpacing = 12;
constexpr double dotSide = 7;
constexpr double dotToName = 5;

QFont nameFont()
{
    return Fonts::system(TextStyle::footnote);
}

double chipWidth(HomeFolderLabels::Kind kind)
{
    return dotSide + dotToName + QFontMetricsF(nameFont()).horizontalAdvance(FolderKindStyle::name(kind));
}

} // namespace

FolderKindLegend::FolderKindLegend(const QList<FolderExplorer::Item>& items, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setItems(items);
}

QList<HomeFolderLabels::Kind> FolderKindLegend::kinds(const QList<FolderExplorer::Item>& items)
{
    QList<HomeFolderLabels::Kind> present;
    for (const FolderExplorer::Item& item : items) {
        // Entries that are unmeasured or empty add no kind, as their meters have no coloured part
        // to explain.
        if (!item.bytes || *item.bytes == 0)
            continue;
        if (const auto kind = HomeFolderLabels::label(item.url(), item.name, item.isFolder).kind)
            present << *kind;
    }
    // Following the style's list drops repeated kinds and fixes the order, so a listing that is
    // merely sorted anew compares equal in setItems().
    QList<HomeFolderLabels::Kind> ordered;
    for (HomeFolderLabels::Kind kind : FolderKindStyle::all()) {
        if (present.contains(kind))
            ordered << kind;
    }
    return ordered;
}

void FolderKindLegend::setItems(const QList<FolderExplorer::Item>& items)
{
    const QList<HomeFolderLabels::Kind> next = kinds(items);
    if (next == m_kinds)
        return;
    m_kinds = next;
    updateGeometry();
    update();
}

QSize FolderKindLegend::sizeHint() const
{
    double width = 0;
    for (HomeFolderLabels::Kind kind : m_kinds)
        width += chipWidth(kind);
    // Gaps stand only between chips: three chips have two, 24 in all.
    if (!m_kinds.isEmpty())
        width += chipSpacing * double(m_kinds.size() - 1);
    return QSize(int(std::ceil(width)), int(std::ceil(QFontMetricsF(nameFont()).height())));
}

void FolderKindLegend::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    p.setFont(nameFont());
    const double mid = height() / 2.0;
    double x = 0;
    for (HomeFolderLabels::Kind kind : m_kinds) {
        p.setPen(Qt::NoPen);
        // The same opacity as the filled part of the meters in FolderEntryDelegate, so dot and
        // meter match.
        p.setBrush(withOpacity(FolderKindStyle::color(kind)(a), 0.7));
        p.drawEllipse(QRectF(x, mid - dotSide / 2, dotSide, dotSide));
        p.setPen(SystemColor::secondary(a));
        const QRectF text(x + dotSide + dotToName, 0, chipWidth(kind) - dotSide - dotToName, height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, FolderKindStyle::name(kind));
        x += chipWidth(kind) + chipSpacing;
    }
}

} // namespace sprylo
