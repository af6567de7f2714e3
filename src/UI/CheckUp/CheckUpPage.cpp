#include "UI/CheckUp/CheckUpPage.h"

#include "UI/CheckUp/CheckUpView.h"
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
#include <QTimer>
#include <QVBoxLayout>

namespace sprylo {

CheckUpPage::CheckUpPage(CheckUpEngine& engine, CheckUpScope scope, const QString& returnTitle, bool animated, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_scope(scope)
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
    auto* columnHolder = new QWidget(content);
    columnHolder->setMaximumWidth(640);
    columnHolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(columnHolder);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::xl);
    m_back = new PageBackButton(
        returnTitle, [this] { Q_EMIT closeRequested(); }, columnHolder);
    column->addWidget(m_back, 0, Qt::AlignLeft);
    m_view = new CheckUpView(engine, animated, true, columnHolder);
    connect(m_view, &CheckUpView::closeRequested, this, &CheckUpPage::closeRequested);
    column->addWidget(m_view);
    column->addStretch(1);
    centring->addStretch(1);
    centring->addWidget(columnHolder, 100);
    centring->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    outer->addWidget(scroll);

    // Return (and the keypad's Enter) press the one default button of the
    // screen shown, wherever the focus is on the page; Escape is the back
    // button's own.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, m_view, &CheckUpView::pressDefault);
    }
    // A screen that replaced another may have taken the focused widget with
    // it: the page takes the focus back, so the keys still reach it.
    connect(&m_engine, &CheckUpEngine::phaseChanged, this, [this] {
        QTimer::singleShot(0, this, [this] {
            QWidget* focused = QApplication::focusWidget();
            if (isVisible() && (!focused || !focused->isVisible()))
                setFocus(Qt::OtherFocusReason);
        });
    });
}

CheckUpPage::~CheckUpPage()
{
    leave();
}

void CheckUpPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Palette::page.in(this));
}

void CheckUpPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // the window came back from being minimised: the visit goes on
    if (QWidget* focused = QApplication::focusWidget(); !focused || !focused->isVisible())
        setFocus(Qt::OtherFocusReason);
    if (m_visiting)
        return;
    m_visiting = true;
    m_engine.open(m_scope);
}

void CheckUpPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising hides it too, spontaneously: the ticks and a result being read stay.
    if (event->spontaneous())
        return;
    leave();
}

void CheckUpPage::leave()
{
    if (!m_visiting)
        return;
    m_visiting = false;
    m_engine.close();
}

} // namespace sprylo
