#pragma once

#include <QHash>
#include <QIcon>
#include <QWidget>

#include <optional>

namespace sprylo {

// An application's icon as its desktop entry names it (an icon-theme name or
// an image path), drawn at a fixed size; where the theme has none, a plain
// tile with a terminal symbol stands in.
class AppIconView : public QWidget {
    Q_OBJECT
public:
    AppIconView(const std::optional<QString>& icon, double side, QWidget* parent = nullptr);

    void setIcon(const std::optional<QString>& icon);
    bool hasIcon() const { return !m_icon.isNull(); }

    // The icon a desktop entry names: an absolute path's image, else the
    // theme's icon of that name; null when there is none.
    static QIcon resolve(const std::optional<QString>& icon);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QString> m_name;
    QIcon m_icon;
    double m_side;
};

// Icons resolved once per name, for delegates that paint the same few icons
// on many rows and on every repaint.
class AppIconCache {
public:
    // AppIconView::resolve's icon for `name`, null for none or an empty name.
    QIcon icon(const std::optional<QString>& name) const;

private:
    mutable QHash<QString, QIcon> m_icons;
};

} // namespace sprylo
