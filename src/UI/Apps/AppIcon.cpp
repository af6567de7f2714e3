/*
 * Shows one application's icon in a square of fixed size. The name or path is resolved to a QIcon
 * once, at construction, and each paint draws that icon or, when it is null, a rounded tile with a
 * symbol in the middle.
 */
#include "UI/Apps/AppIcon.h"

#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Symbol.h"

#include <QFileInfo>
#include <QPainter>

#include <cmath>

namespace sprylo {

AppIcon::AppIcon(const std::optional<QString>& icon, double side, QWidget* parent)
    : QWidget(parent)
    , m_icon(resolve(icon))
    , m_side(side)
{
    // Rounded up so the widget is never smaller than the square painted from m_side: 22.5 gives
    // 23.
    const int s = int(std::ceil(side));
    setFixedSize(s, s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QIcon AppIcon::resolve(const std::optional<QString>& icon)
{
    if (!icon || icon->isEmpty())
        return {};
    // The file is checked first because a QIcon made from a missing path isn't null, which would
    // leave a blank instead of the tile.
    if (icon->startsWith(QLatin1Char('/')))
        return QFileInfo(*icon).isFile() ? QIcon(*icon) : QIcon();
    return QIcon::fromTheme(*icon);
}

QSize AppIcon::sizeHint() const
{
    const int s = int(std::ceil(m_side));
    return {s, s};
}

void AppIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(0, 0, m_side, m_side);
    if (!m_icon.isNull()) {
        m_icon.paint(&p, r.toRect());
        return;
    }
    const Appearance a = Appearance::of(this);
    p.fillPath(Shapes::continuousRoundedRect(r, m_side * 0.22), Palette::tile.resolve(a));
    const double inner = m_side * 0.56;
    Symbol::paint(p, QRectF(r.center().x() - inner / 2, r.center().y() - inner / 2, inner, inner), QStringLiteral("app"),
                  SystemColor::secondary(a));
}

} // namespace sprylo
