#include "UI/SpryloNow/SpryloNowPage.h"

#include "UI/Components/Widgets/PageBackButton.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/SpryloNow/SpryloNowView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace sprylo {

SpryloNowPage::SpryloNowPage(SpryloNowEngine& engine, const std::optional<VolumeCapacity>& volume, const QString& returnTitle,
                             bool managesVisit, bool animated, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_managesVisit(managesVisit)
{
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(Spacing::page, Spacing::page, Spacing::page, Spacing::page);
    auto* columnHolder = new QWidget(content);
    columnHolder->setMaximumWidth(640);
    columnHolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(columnHolder);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::xl);
    m_back = new PageBackButton(
        returnTitle, [this] { Q_EMIT closeRequested(); }, columnHolder);
    column->addWidget(m_back, 0, Qt::AlignLeft);
    m_view = new SpryloNowView(engine, volume, animated, columnHolder);
    connect(m_view, &SpryloNowView::closeRequested, this, &SpryloNowPage::closeRequested);
    connect(m_view, &SpryloNowView::openStorageRequested, this, &SpryloNowPage::openStorageRequested);
    column->addWidget(m_view);
    column->addStretch(1);
    centring->addStretch(1);
    centring->addWidget(columnHolder, 100);
    centring->addStretch(1);
    scroll->setWidget(content);
    // The page's own colour shows through the scrolled column.
    content->setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    outer->addWidget(scroll);

    // One default button per screen: Return (and the keypad's Enter) press
    // the main button while choosing and "Done" on the result, wherever the
    // focus is on the page.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, m_view, &SpryloNowView::pressDefault);
    }
}

SpryloNowPage::~SpryloNowPage()
{
    leave();
}

void SpryloNowPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Palette::page.in(this));
}

void SpryloNowPage::showEvent(QShowEvent* event)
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
    m_engine.open();
}

void SpryloNowPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising the window hides it too, spontaneously: the page is still
    // the one shown, and the user's ticks and a result being read stay.
    if (event->spontaneous())
        return;
    leave();
}

void SpryloNowPage::openAgain()
{
    if (m_managesVisit && m_visiting)
        m_engine.open();
}

void SpryloNowPage::leave()
{
    if (!m_visiting)
        return;
    m_visiting = false;
    m_engine.close();
}

} // namespace sprylo
