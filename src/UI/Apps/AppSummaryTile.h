#pragma once

#include "UI/Components/Widgets/TextLabel.h"

#include <QAbstractButton>

namespace sprylo {

// The summary tile that heads the Apps tabs and the Storage section's
// applications view: a tinted symbol, a small title, a large value and a
// caption on a card, with a ring while it stands for what is shown. A tile
// that acts is checkable-free and clicked like a plain button; one that does
// not (setActionable(false)) ignores the pointer.
class AppSummaryTile : public QAbstractButton {
    Q_OBJECT
public:
    AppSummaryTile(const QString& symbol, ColorRole tint, const QString& title, const QString& value, const QString& caption,
                   bool isSelected, QWidget* parent = nullptr);

    void set(const QString& title, const QString& value, const QString& caption, bool isSelected);
    void setActionable(bool actionable);

    QString title() const;
    QString value() const;
    QString caption() const;
    bool isSelected() const { return m_selected; }
    // The ring's opacity: 0.7 while selected, 0 otherwise (always laid out).
    double ringOpacity() const { return m_selected ? 0.7 : 0.0; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ColorRole m_tint;
    TextLabel* m_title;
    TextLabel* m_value;
    TextLabel* m_caption;
    bool m_selected;
};

} // namespace sprylo
