#include "UI/CheckUp/CheckUpPage.h"

#include "UI/CheckUp/CheckUpView.h"

#include <QApplication>
#include <QTimer>

namespace sprylo {

CheckUpPage::CheckUpPage(CheckUpEngine& engine, CheckUpScope scope, const QString& returnTitle, bool animated, QWidget* parent)
    : BackButtonPage(returnTitle, true, parent)
    , m_engine(engine)
    , m_scope(scope)
{
    m_view = new CheckUpView(engine, animated, true, column());
    connect(m_view, &CheckUpView::closeRequested, this, &CheckUpPage::closeRequested);
    setView(m_view);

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
    endVisit();
}

void CheckUpPage::visitBegins()
{
    m_engine.open(m_scope);
}

void CheckUpPage::visitEnds()
{
    m_engine.close();
}

void CheckUpPage::pressDefault()
{
    m_view->pressDefault();
}

} // namespace sprylo
