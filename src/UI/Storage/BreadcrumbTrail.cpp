/*
 * Shows a path as a row of clickable crumbs and folds the middle ones behind a "…" button when
 * space runs short. setCrumbs() keeps one part per crumb, reusing buttons, and relayout() places
 * them by hand. relayout() also sets the half-open range from m_hiddenFrom to m_hiddenTo, which
 * shownButtons(), moreButton() and the menu read, so they reflect the latest layout. Clicks on
 * crumbs and choices in the menu both emit crumbClicked(); the displayed path changes when
 * setCrumbs() is called.
 */
#include "UI/Storage/BreadcrumbTrail.h"

#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/RowButton.h"

#include <QHBoxLayout>
#include <QMenu>

#include <algorithm>

namespace sprylo {

namespace {

// Left free on both sides of a chevron, so a separator measures two gaps plus the chevron.
constexpr int gap = Spacing::xxs;
// A folder on the way is shortened to this width before it gives way.
constexpr int widestOnTheWay = 160;
// The folder shown keeps at least this much of its name.
constexpr int narrowestShown = 60;
// A name in the menu of the crumbs that gave way is shortened to this width.
constexpr int menuTextWidth = 320;

// Relies on makeCrumb() having put a single label into the button; callers use the result without
// a null check.
TextLabel* labelOf(RowButton* button)
{
    return button->findChild<TextLabel*>();
}

RowButton* makeCrumb(QWidget* parent)
{
    auto* button = new RowButton(0, parent);
    auto* line = new QHBoxLayout(button);
    line->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    auto* label = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary());
    // Cutting in the middle keeps the start and the end of a long name readable.
    label->setElided(true, Qt::ElideMiddle);
    line->addWidget(label);
    return button;
}

SymbolView* makeChevron(QWidget* parent)
{
    auto* chevron = new SymbolView(QStringLiteral("chevron.right"), 9, ColorRoles::tertiary(), parent);
    chevron->setAccessibleName(QString());
    return chevron;
}

} // namespace

BreadcrumbTrail::BreadcrumbTrail(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_more = makeCrumb(this);
    labelOf(m_more)->setText(QStringLiteral("…"));
    m_more->setAccessibleName(QStringLiteral("More folders"));
    m_more->setToolTip(QStringLiteral("The folders on the way here"));
    m_more->hide();
    // The menu is built at the click, so it lists the crumbs hidden at that moment.
    connect(m_more, &QAbstractButton::clicked, this,
            [this] { hiddenCrumbsMenu()->popup(m_more->mapToGlobal(QPoint(0, m_more->height()))); });
    m_moreChevron = makeChevron(this);
    m_moreChevron->hide();
}

void BreadcrumbTrail::setCrumbs(const QList<Crumb>& crumbs)
{
    if (crumbs == m_crumbs && m_parts.size() == crumbs.size())
        return;
    m_crumbs = crumbs;
    // The buttons stay: the click that set this path may be one of theirs.
    while (m_parts.size() > m_crumbs.size()) {
        const Part part = m_parts.takeLast();
        // Hidden at once because deleteLater() waits for the event loop: a button that is still
        // handling its click isn't destroyed under it, yet disappears right away.
        part.button->hide();
        part.button->deleteLater();
        if (part.chevron) {
            part.chevron->hide();
            part.chevron->deleteLater();
        }
    }
    while (m_parts.size() < m_crumbs.size()) {
        Part part;
        // The first part has no chevron. relayout() counts on that part being the only one
        // without.
        if (!m_parts.isEmpty())
            part.chevron = makeChevron(this);
        part.button = makeCrumb(this);
        // Buttons are reused for other paths, so the handler keeps the button rather than an index
        // or URL and looks up its present position when clicked.
        connect(part.button, &QAbstractButton::clicked, this, [this, button = part.button] {
            for (qsizetype i = 0; i < m_parts.size() && i < m_crumbs.size(); ++i) {
                if (m_parts[i].button == button) {
                    Q_EMIT crumbClicked(m_crumbs[i].url);
                    return;
                }
            }
        });
        m_parts.append(part);
    }
    // Every crumb is styled again, as a reused button may have been the bold last one in the
    // previous path.
    for (qsizetype i = 0; i < m_parts.size(); ++i) {
        const bool current = i == m_parts.size() - 1;
        TextLabel* label = labelOf(m_parts[i].button);
        label->setFont(Fonts::system(TextStyle::callout, current ? QFont::DemiBold : QFont::Normal));
        label->setColorRole(current ? ColorRoles::primary() : ColorRoles::secondary());
        label->setText(m_crumbs[i].title);
        m_parts[i].button->setAccessibleName(m_crumbs[i].title);
    }
    // Tab follows the trail as drawn: the first crumb, "…", then the rest.
    QWidget* previous = nullptr;
    for (qsizetype i = 0; i < m_parts.size(); ++i) {
        for (QWidget* next : {static_cast<QWidget*>(m_parts[i].button), i == 0 ? static_cast<QWidget*>(m_more) : nullptr}) {
            if (!next)
                continue;
            if (previous)
                QWidget::setTabOrder(previous, next);
            previous = next;
        }
    }
    updateGeometry();
    // Called directly, because a new path need not change the widget's size, and without a size
    // change no resize event would come.
    relayout();
}

QList<RowButton*> BreadcrumbTrail::buttons() const
{
    QList<RowButton*> list;
    for (const Part& part : m_parts)
        list << part.button;
    return list;
}

QList<RowButton*> BreadcrumbTrail::shownButtons() const
{
    QList<RowButton*> list;
    for (qsizetype i = 0; i < m_parts.size(); ++i) {
        // "…" takes the place of the first hidden crumb. With five crumbs and the range 1 to 3,
        // the list is the first crumb, "…", the fourth and the fifth.
        if (i == m_hiddenFrom && m_hiddenTo > m_hiddenFrom)
            list << m_more;
        if (i < m_hiddenFrom || i >= m_hiddenTo)
            list << m_parts[i].button;
    }
    return list;
}

RowButton* BreadcrumbTrail::moreButton() const
{
    return m_hiddenTo > m_hiddenFrom ? m_more : nullptr;
}

QMenu* BreadcrumbTrail::hiddenCrumbsMenu()
{
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setToolTipsVisible(true);
    const QFontMetrics metrics(m_menu->font());
    for (int i = m_hiddenFrom; i < m_hiddenTo && i < m_crumbs.size(); ++i) {
        const QString& title = m_crumbs[i].title;
        QString shown = metrics.elidedText(title, Qt::ElideMiddle, menuTextWidth);
        // A menu reads a single "&" as a shortcut mark, so "R&D" is passed as "R&&D" to appear
        // unchanged. Shortening comes first, so that the doubled characters don't count towards
        // the width. The action holds its own copy of the URL.
        QAction* action = m_menu->addAction(shown.replace(QLatin1Char('&'), QStringLiteral("&&")), this,
                                            [this, url = m_crumbs[i].url] { Q_EMIT crumbClicked(url); });
        if (metrics.horizontalAdvance(title) > menuTextWidth)
            action->setToolTip(title);
    }
    return m_menu;
}

int BreadcrumbTrail::naturalWidth(int index) const
{
    return labelOf(m_parts[index].button)->sizeHint().width();
}

int BreadcrumbTrail::rowHeight() const
{
    // Includes "…" and its chevron even while they are hidden, so the height doesn't jump when
    // they appear.
    int height = m_moreChevron->sizeHint().height();
    for (const Part& part : m_parts)
        height = std::max(height, labelOf(part.button)->sizeHint().height());
    return std::max(height, labelOf(m_more)->sizeHint().height());
}

QSize BreadcrumbTrail::sizeHint() const
{
    const int separator = 2 * gap + m_moreChevron->sizeHint().width();
    int width = 0;
    for (int i = 0; i < m_parts.size(); ++i)
        width += (i > 0 ? separator : 0) + naturalWidth(i);
    return QSize(width, rowHeight());
}

QSize BreadcrumbTrail::minimumSizeHint() const
{
    // The first crumb, "…" and a little of the folder shown.
    const int separator = 2 * gap + m_moreChevron->sizeHint().width();
    const int n = int(m_parts.size());
    int width = n > 0 ? naturalWidth(0) : 0;
    // Only from three crumbs on is there one between the first and the last that "…" could stand
    // for.
    if (n > 2)
        width += separator + labelOf(m_more)->sizeHint().width();
    // A name 40 wide asks for just 40; a longer one asks for 60 and is shortened.
    if (n > 1)
        width += separator + std::min(naturalWidth(n - 1), narrowestShown);
    return QSize(width, rowHeight());
}

void BreadcrumbTrail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void BreadcrumbTrail::relayout()
{
    const int n = int(m_parts.size());
    const int available = width();
    const int chevronWidth = m_moreChevron->sizeHint().width();
    const int separator = 2 * gap + chevronWidth;
    const int moreWidth = labelOf(m_more)->sizeHint().width();
    QList<int> widths;
    int whole = 0;
    for (int i = 0; i < n; ++i) {
        widths << naturalWidth(i);
        whole += (i > 0 ? separator : 0) + widths.last();
    }

    // Whole when it fits; else the folders on the way are shortened, and
    // those nearest the first crumb give way, until the folder shown fits
    // whole, or, with none left on the way, shortened itself.
    m_hiddenFrom = m_hiddenTo = 0;
    QList<int> shown = widths;
    if (whole > available && n > 1) {
        for (int i = 1; i < n - 1; ++i)
            shown[i] = std::min(widths[i], widestOnTheWay);
        const auto fixedFor = [&](int kept) { // the width of all but the folder shown, `kept` crumbs on the way
            int total = shown[0];
            if (n - 2 - kept > 0)
                total += separator + moreWidth;
            for (int i = n - 1 - kept; i < n - 1; ++i)
                total += separator + shown[i];
            return total + separator;
        };
        // Crumbs are dropped from the left until the last one fits whole. Take widths 50, 200, 120
        // and 100, a separator of 15, "…" of 10 and 330 available: the 200 is first cut to 160.
        // Keeping two needs 375 + 100, too much; keeping one needs 225 + 100 = 325, which fits.
        // The hidden range becomes 1 to 2, just the second crumb.
        int kept = n - 2;
        while (kept > 0 && fixedFor(kept) + widths[n - 1] > available)
            --kept;
        if (n - 2 - kept > 0) {
            m_hiddenFrom = 1;
            m_hiddenTo = n - 1 - kept;
        }
        // The last crumb gets what is left, at most its natural width, and 0 rather than a
        // negative width when even the rest doesn't fit.
        shown[n - 1] = std::clamp(available - fixedFor(kept), 0, widths[n - 1]);
    }

    const int height = this->height();
    int x = 0;
    // Moves `x` on by the width placed, so calls have to run from left to right. show() is needed
    // because an earlier, narrower layout may have hidden the widget.
    const auto place = [&](QWidget* widget, int w) {
        const int h = widget->sizeHint().height();
        widget->setGeometry(x, (height - h) / 2, w, h);
        widget->show();
        x += w;
    };
    for (int i = 0; i < n; ++i) {
        const Part& part = m_parts[i];
        const bool hidden = i >= m_hiddenFrom && i < m_hiddenTo;
        if (i == m_hiddenFrom && hidden) {
            x += gap;
            place(m_moreChevron, chevronWidth);
            x += gap;
            place(m_more, moreWidth);
        }
        if (hidden) {
            part.button->hide();
            // Needs no null check: the hidden range starts at 1, and only the first part lacks a
            // chevron.
            part.chevron->hide();
            continue;
        }
        if (part.chevron) {
            x += gap;
            place(part.chevron, chevronWidth);
            x += gap;
        }
        place(part.button, shown[i]);
        // The full name is offered only when it is cut; otherwise the tooltip is cleared, as an
        // earlier layout may have set one.
        part.button->setToolTip(shown[i] < widths[i] ? m_crumbs[i].title : QString());
    }
    // With nothing hidden, the loop never placed these two, so they could still be showing from a
    // narrower layout.
    if (m_hiddenTo <= m_hiddenFrom) {
        m_more->hide();
        m_moreChevron->hide();
    }
}

} // namespace sprylo
