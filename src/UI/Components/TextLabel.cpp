#include "UI/Components/TextLabel.h"

#include <QEvent>

namespace sprylo {

namespace ColorRoles {
ColorRole primary(double opacity)
{
    return [opacity](Appearance a) { return withOpacity(SystemColor::primary(a), opacity); };
}
ColorRole secondary() { return [](Appearance a) { return SystemColor::secondary(a); }; }
ColorRole tertiary() { return [](Appearance a) { return SystemColor::tertiary(a); }; }
ColorRole of(const PaletteColor& color, double opacity)
{
    return [color, opacity](Appearance a) { return withOpacity(color.resolve(a), opacity); };
}
ColorRole fixed(const QColor& color) { return [color](Appearance) { return color; }; }
} // namespace ColorRoles

TextLabel::TextLabel(const QString& text, const QFont& font, ColorRole color, QWidget* parent)
    : QLabel(text, parent), m_color(std::move(color))
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    connect(&AppearanceNotifier::instance(), &AppearanceNotifier::changed, this, &TextLabel::refreshColor);
    refreshColor();
}

void TextLabel::setColorRole(ColorRole color)
{
    m_color = std::move(color);
    refreshColor();
}

void TextLabel::setWrapping(bool wrap)
{
    setWordWrap(wrap);
    QSizePolicy policy = sizePolicy();
    if (wrap) {
        policy.setHorizontalPolicy(QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
    }
    setSizePolicy(policy);
}

bool TextLabel::event(QEvent* e)
{
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show || e->type() == QEvent::Polish)
        refreshColor();
    return QLabel::event(e);
}

void TextLabel::paintEvent(QPaintEvent* e)
{
    // Resolved when drawn, since an ancestor may have been given another
    // appearance after this label was polished.
    refreshColor();
    QLabel::paintEvent(e);
}

void TextLabel::refreshColor()
{
    if (!m_color)
        return;
    const QColor c = m_color(Appearance::of(this));
    QPalette pal = palette();
    if (pal.color(QPalette::WindowText) == c && pal.color(QPalette::Text) == c)
        return;
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    setPalette(pal);
}

} // namespace sprylo
