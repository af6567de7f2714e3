/*
 * Declares a picker that reports a choice but leaves it to its owner to make that choice current.
 */
#pragma once

#include <QStringList>
#include <QWidget>

namespace sprylo {

// A segmented picker of equal-height segments, one per title.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(QStringList titles, QWidget* parent = nullptr);
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    QStringList titles() const { return m_titles; }
    QRect segmentRect(int index) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    // Carries the index asked for; currentIndex() still returns the old one unless a receiver has
    // already changed it.
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<int> segmentWidths() const;

    QStringList m_titles;
    int m_current = 0;
};

} // namespace sprylo
