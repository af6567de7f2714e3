#pragma once

#include "Services/AppDestination.h"
#include "UI/Window/SidebarBadge.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QTimer;
class QVariantAnimation;

namespace sprylo {

class RailLabel;

// One section of the rail: a labelled row when the rail is expanded, an icon
// tile when it is collapsed. Its badge dot shows unless it is selected.
class SidebarItem : public QAbstractButton {
    Q_OBJECT
public:
    SidebarItem(AppSection section, QWidget* parent = nullptr);
    ~SidebarItem() override;

    AppSection section() const { return m_section; }
    void setState(bool selected, bool collapsed, std::optional<SidebarBadge> badge);
    const std::optional<SidebarBadge>& badge() const { return m_badge; }
    bool showsDot() const { return m_badge && !m_selected; }
    // The floating name label of the collapsed rail, while shown.
    bool showsName() const { return m_showsName; }
    RailLabel* nameLabel() const { return m_nameLabel; }

    static constexpr int hoverDelayMs = 80;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setHovering(bool hovering);
    void hoverKeyChanged();
    void setShowsName(bool shows);
    void placeNameLabel(double progress);

    AppSection m_section;
    bool m_selected = false;
    bool m_collapsed = false;
    bool m_hovering = false;
    bool m_showsName = false;
    bool m_stateSet = false; // until the first state, the defaults above stand for none
    std::optional<SidebarBadge> m_badge;
    QTimer* m_hoverTimer;
    QPointer<RailLabel> m_nameLabel;
    QVariantAnimation* m_nameAnimation = nullptr;
};

// The main window's left rail: the five sections, then Settings and the
// collapse toggle at its foot. It never changes its selection or collapse
// state itself; it reports clicks and the owner sets the state.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    using BadgeSource = std::function<std::optional<SidebarBadge>(AppSection)>;

    explicit Sidebar(QWidget* parent = nullptr);

    void setSelection(AppSection section);
    void setCollapsed(bool collapsed);
    void setBadgeSource(BadgeSource source);
    // Asks the badge source again for every section.
    void refreshBadges();

    AppSection selection() const { return m_selection; }
    bool isCollapsed() const { return m_collapsed; }
    SidebarItem* item(AppSection section) const;
    QAbstractButton* toggleButton() const { return m_toggle; }

    static constexpr int collapsedWidth = 64;
    static constexpr int expandedWidth = 180;
    static constexpr int topPadding = 16;

Q_SIGNALS:
    void sectionClicked(sprylo::AppSection section);
    void toggleCollapsedClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();
    void refreshItems();

    AppSection m_selection = AppSection::home;
    bool m_collapsed = false;
    BadgeSource m_badge;
    QList<SidebarItem*> m_items;
    QAbstractButton* m_toggle;
    QBoxLayout* m_column;
    QBoxLayout* m_footer = nullptr;
};

} // namespace sprylo

namespace sprylo {

// The name (and the badge's reason) that floats beside a collapsed rail's icon.
// It lies over the page, ignores the pointer and never wraps.
class RailLabel : public QWidget {
    Q_OBJECT
public:
    RailLabel(QString title, QString reason, QWidget* parent);
    QString title() const { return m_title; }
    QString reason() const { return m_reason; }
    QSize sizeHint() const override;
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_reason;
    double m_opacity = 1;
};

} // namespace sprylo
