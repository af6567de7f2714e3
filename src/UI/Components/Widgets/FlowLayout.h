#pragma once

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace sprylo {

// Places its children left to right in their ideal sizes and starts a new row
// when the next child would not fit, like words in a paragraph. Rows are left
// aligned and each child is centred vertically in its row; the spacing is used
// both between neighbours and between rows.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    struct Row {
        QList<int> indices;
        double width = 0;  // including the spacing between its children
        double height = 0; // the tallest child
    };

    explicit FlowLayout(QWidget* parent = nullptr, double spacing = 8);
    ~FlowLayout() override;

    double flowSpacing() const { return m_spacing; }
    void setFlowSpacing(double spacing);

    // The geometry, on ideal child sizes.
    static QList<Row> arrange(const QList<QSizeF>& sizes, double width, double spacing);
    // The size wanted for a proposed width; no width means "as wide as it likes".
    static QSizeF sizeThatFits(const QList<QSizeF>& sizes, std::optional<double> width, double spacing);
    // Each child's rectangle inside the bounds, in child order.
    static QList<QRectF> place(const QList<QSizeF>& sizes, const QRectF& bounds, double spacing);

    // QLayout
    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int spacing() const override;
    void setSpacing(int spacing) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> visibleItems() const;
    static QList<QSizeF> idealSizes(const QList<QLayoutItem*>& items);

    QList<QLayoutItem*> m_items;
    double m_spacing;
};

} // namespace sprylo
