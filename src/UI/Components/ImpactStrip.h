#pragma once

#include <QWidget>

namespace sprylo {

class TextLabel;

// One line of what Sprylo has done for the user: a rising-chart symbol, the
// title "Sprylo so far" when asked for, and the sentence of the totals, all
// at 11.5 points. Read as one element: "Sprylo so far: " and the sentence.
class ImpactStrip : public QWidget {
    Q_OBJECT
public:
    ImpactStrip(const QString& text, bool showsTitle, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

private:
    TextLabel* m_text;
};

} // namespace sprylo
