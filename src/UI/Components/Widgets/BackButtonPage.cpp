#include "UI/Components/Widgets/BackButtonPage.h"

#include "UI/Components/Widgets/PageBackButton.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

namespace sprylo {

BackButtonPage::BackButtonPage(const QString& returnTitle, bool managesVisit, QWidget* parent)
    : QWidget(parent)
    , m_managesVisit(managesVisit)
{
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);

    auto* content = new QWidget;
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(Spacing::page, Spacing::page, Spacing::page, Spacing::page);
    m_column = new QWidget(content);
    m_column->setMaximumWidth(640);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::xl);
    m_back = new PageBackButton(
        returnTitle, [this] { Q_EMIT closeRequested(); }, m_column);
    column->addWidget(m_back, 0, Qt::AlignLeft);
    centring->addStretch(1);
    centring->addWidget(m_column, 100);
    centring->addStretch(1);
    scroll->setWidget(content);
    // setWidget() makes the content fill its background; the page's own
    // colour shows through the scrolled column instead.
    content->setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    outer->addWidget(scroll);
}

void BackButtonPage::setView(QWidget* view)
{
    auto* column = static_cast<QVBoxLayout*>(m_column->layout());
    column->addWidget(view);
    column->addStretch(1);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, view, [this] { pressDefault(); });
    }
}

void BackButtonPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Palette::page.in(this));
}

void BackButtonPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // the window came back from being minimised: the visit goes on
    // Keys reach the page that replaced the section rather than nothing (the
    // focus was on a widget of the section, now hidden under the page).
    if (QWidget* focused = QApplication::focusWidget(); !focused || !focused->isVisible())
        setFocus(Qt::OtherFocusReason);
    if (!m_managesVisit || m_visiting)
        return;
    m_visiting = true;
    visitBegins();
}

void BackButtonPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising the window hides it too, spontaneously: the page is still
    // the one shown, and the user's ticks and a result being read stay.
    if (event->spontaneous())
        return;
    endVisit();
}

void BackButtonPage::endVisit()
{
    if (!m_visiting)
        return;
    m_visiting = false;
    visitEnds();
}

} // namespace sprylo
