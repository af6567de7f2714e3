#pragma once

#include <QFont>
#include <QWidget>

namespace sprylo {

class InfoButton;

// A title with an information button beside it when there is an explanation.
class InfoTitle : public QWidget {
    Q_OBJECT
public:
    InfoTitle(const QString& title, const QString& info = QString(), const QFont& font = QFont(), QWidget* parent = nullptr);

    // Wraps over as many lines as the title needs instead of ending in "…".
    void setWrapping(bool wrap);

    // The information button, or null without an explanation.
    InfoButton* infoButton() const { return m_info; }

private:
    class TextLabel* m_label;
    InfoButton* m_info = nullptr;
};

} // namespace sprylo
