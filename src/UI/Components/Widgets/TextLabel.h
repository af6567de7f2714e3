#pragma once

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"

#include <QLabel>

#include <functional>

namespace sprylo {

// A colour that depends on the appearance it is drawn in.
using ColorRole = std::function<QColor(Appearance)>;

namespace ColorRoles {
ColorRole primary(double opacity = 1.0);
ColorRole secondary();
ColorRole tertiary();
ColorRole of(const PaletteColor& color, double opacity = 1.0);
ColorRole fixed(const QColor& color);
} // namespace ColorRoles

// A label whose text colour follows the appearance it is drawn in.
class TextLabel : public QLabel {
    Q_OBJECT
public:
    TextLabel(const QString& text, const QFont& font, ColorRole color, QWidget* parent = nullptr);

    void setColorRole(ColorRole color);
    // Wraps over as many lines as it needs.
    void setWrapping(bool wrap);
    // Keeps to one line, ending in "…" when the text does not fit.
    void setElided(bool elided, Qt::TextElideMode mode = Qt::ElideRight);
    // Wraps over at most this many lines, the last ending in "…" when cut;
    // it asks for the width of its text on one line.
    void setMaximumLines(int lines);
    // On one line (elided), the text first shrinks down to this share of its
    // size to fit, and is cut only below that.
    void setMinimumScale(double scale);
    // A text that changes a few times a second (a count under way), on one
    // line at the size of its text, held: a new text of the same size draws
    // the label alone, where any other would lay out every layout above it
    // again.
    void setChangingText(const QString& text);
    // The font and the text as drawn at the label's present width (one line).
    QFont drawnFont() const;
    QString drawnText() const;
    // Whether the whole text shows at the label's present size: false when
    // it ends in "…" or runs past the label's edge.
    bool showsWholeText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void refreshColor();

    ColorRole m_color;
    // The lines of the text at a width, at most m_maxLines, the last elided.
    QStringList layoutLines(int width) const;

    QFont fittedFont(int width) const;

    bool m_elided = false;
    double m_minimumScale = 1.0;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
    int m_maxLines = 0;
    int m_wrappedHeight = -1; // the height its lines needed at the last width
};

} // namespace sprylo
