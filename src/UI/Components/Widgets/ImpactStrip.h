#pragma once

#include <QWidget>

namespace sprylo {

class TextLabel;

// One line of what Sprylo has done for the user so far ("Moved 2.1 GB to the
// Trash · explained 3 slowdowns"), after a rising-chart symbol and, where the
// strip stands alone, the title "Sprylo so far". Not interactive.
class ImpactStrip : public QWidget {
    Q_OBJECT
public:
    ImpactStrip(const QString& text, bool showsTitle, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

private:
    TextLabel* m_title = nullptr;
    TextLabel* m_text;
};

} // namespace sprylo
