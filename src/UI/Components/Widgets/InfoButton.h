#pragma once

#include "UI/Components/Widgets/TextLabel.h"

#include <QAbstractButton>
#include <QPointer>

class QFrame;

namespace sprylo {

// A small "info.circle" button that opens a short explanation below itself.
class InfoButton : public QAbstractButton {
    Q_OBJECT
public:
    InfoButton(const QString& text, const QString& subject = QString(), double size = 12, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // Replaces the explanation (the next opening shows it).
    void setText(const QString& text);
    QString symbol() const { return m_symbol; }
    bool isShown() const { return m_shown; }
    // The open explanation, or null.
    QFrame* popover() const { return m_popover; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void toggle();
    void setShown(bool shown);

    QString m_text;
    QString m_symbol = QStringLiteral("info.circle");
    ColorRole m_color = ColorRoles::tertiary();
    double m_size;
    bool m_shown = false;
    QPointer<QFrame> m_popover;
};

} // namespace sprylo
