/*
 * Hosts the view in a page with a back button and ties the engine to the visit: the engine is
 * opened when a visit begins and closed when it ends. The view's close and storage requests are
 * passed on as the page's own signals.
 */
#include "UI/SpryloNow/SpryloNowPage.h"

#include "UI/SpryloNow/SpryloNowView.h"

namespace sprylo {

SpryloNowPage::SpryloNowPage(SpryloNowEngine& engine, const std::optional<VolumeCapacity>& volume, const QString& returnTitle,
                             bool managesVisit, bool animated, QWidget* parent)
    : BackButtonPage(returnTitle, managesVisit, parent)
    , m_engine(engine)
{
    m_view = new SpryloNowView(engine, volume, animated, column());
    connect(m_view, &SpryloNowView::closeRequested, this, &SpryloNowPage::closeRequested);
    connect(m_view, &SpryloNowView::openStorageRequested, this, &SpryloNowPage::openStorageRequested);
    setView(m_view);
}

SpryloNowPage::~SpryloNowPage()
{
    // Called here because, once the base class's destructor runs, virtual calls no longer reach
    // this class's visitEnds(). The engine must therefore outlive the page.
    endVisit();
}

void SpryloNowPage::openAgain()
{
    // Off screen this does nothing; the next visit opens the engine anyway.
    if (isVisiting())
        m_engine.open();
}

void SpryloNowPage::visitBegins()
{
    m_engine.open();
}

void SpryloNowPage::visitEnds()
{
    m_engine.close();
}

// One default button per screen: the main button while choosing and "Done"
// on the result.
void SpryloNowPage::pressDefault()
{
    m_view->pressDefault();
}

} // namespace sprylo
