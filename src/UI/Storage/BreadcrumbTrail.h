#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QMenu;

namespace sprylo {

class RowButton;
class SymbolView;

// The way from the first folder to the one shown, one clickable crumb per
// folder with a chevron between them. It takes the width it is given and
// never asks for more: when the crumbs do not fit, those in the middle give
// way to a "…" crumb that lists them in a menu (the first crumb and the one
// shown always stay), and a name still too long is shortened in its middle.
class BreadcrumbTrail : public QWidget {
    Q_OBJECT
public:
    struct Crumb {
        QUrl url;
        QString title;
        bool operator==(const Crumb&) const = default;
    };

    explicit BreadcrumbTrail(QWidget* parent = nullptr);

    // The crumbs, the folder shown last. The buttons are kept across calls,
    // so a crumb may set the path from its own click.
    void setCrumbs(const QList<Crumb>& crumbs);
    const QList<Crumb>& crumbs() const { return m_crumbs; }

    // Every crumb's button, in order, whether shown or in the menu.
    QList<RowButton*> buttons() const;
    // The crumbs drawn now, in order.
    QList<RowButton*> shownButtons() const;
    // The "…" crumb while crumbs in the middle give way; null otherwise.
    RowButton* moreButton() const;
    // The menu of the crumbs that gave way, made for the "…" crumb.
    QMenu* hiddenCrumbsMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void crumbClicked(const QUrl& url);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Part {
        RowButton* button = nullptr;
        SymbolView* chevron = nullptr; // before the crumb; none before the first
    };

    void relayout();
    int naturalWidth(int index) const;
    int rowHeight() const;

    QList<Crumb> m_crumbs;
    QList<Part> m_parts;
    RowButton* m_more = nullptr;
    SymbolView* m_moreChevron = nullptr;
    int m_hiddenFrom = 0; // crumbs [m_hiddenFrom, m_hiddenTo) gave way to "…"
    int m_hiddenTo = 0;
    QPointer<QMenu> m_menu;
};

} // namespace sprylo
