#pragma once

#include <QWidget>

namespace sprylo {

class InfoButton;
class TextLabel;

// The large page-section header: a bold title, an information button when
// there is an explanation, and an optional accessory at the trailing edge.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    SectionHeader(const QString& title, const QString& info = QString(), QWidget* accessory = nullptr, QWidget* parent = nullptr);

    TextLabel* titleLabel() const { return m_title; }
    InfoButton* infoButton() const { return m_info; }
    QWidget* accessory() const { return m_accessory; }

private:
    TextLabel* m_title;
    InfoButton* m_info = nullptr;
    QWidget* m_accessory;
};

} // namespace sprylo
