#pragma once

#include "UI/Components/Widgets/HoverButton.h"

namespace sprylo {

class Disclosure;
class DisclosureChevron;
class TextLabel;

// A row of a title and a value whose explanation unfolds below it on a
// click anywhere on the row, and folds away on the next.
class ExplainedRow : public HoverButton {
    Q_OBJECT
public:
    ExplainedRow(const QString& title, const QString& value, const QString& detail, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString value() const { return m_value; }
    bool isExpanded() const;
    TextLabel* detailLabel() const { return m_detail; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    void expandedChanged(bool expanded);

    QString m_title;
    QString m_value;
    TextLabel* m_detail;
    DisclosureChevron* m_chevron;
    Disclosure* m_disclosure;
};

} // namespace sprylo
