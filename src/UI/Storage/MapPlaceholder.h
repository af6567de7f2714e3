#pragma once

#include <QWidget>

class QVBoxLayout;

namespace sprylo {

// What stands where a folder map will be: a faint rounded area of the map's
// height with its content centred on it.
class MapPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit MapPlaceholder(double height, QWidget* parent = nullptr);

    // The centred column, for the caller's content.
    QVBoxLayout* column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* m_column;
};

} // namespace sprylo
