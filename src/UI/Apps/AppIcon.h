#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

#include <optional>

namespace sprylo {

// An application's icon as its desktop entry names it (a theme name or an
// image path), at a fixed size; without one, a tile with the "app" symbol.
class AppIcon : public QWidget {
    Q_OBJECT
public:
    AppIcon(const std::optional<QString>& icon, double side, QWidget* parent = nullptr);

    bool hasIcon() const { return !m_icon.isNull(); }
    static QIcon resolve(const std::optional<QString>& icon);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QIcon m_icon;
    double m_side;
};

} // namespace sprylo
