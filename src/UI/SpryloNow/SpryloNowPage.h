#pragma once

#include "Core/VolumeCapacity.h"
#include "SpryloNow/SpryloNowEngine.h"
#include "UI/Components/Widgets/BackButtonPage.h"

#include <optional>

namespace sprylo {

class SpryloNowView;

// The one-click fix's full-window page: a back button to where the user
// came from and the fix itself. With `managesVisit` it tells the engine
// when it comes on screen and when it goes away, so a run or an unseen
// outcome survives a visit elsewhere.
class SpryloNowPage : public BackButtonPage {
    Q_OBJECT
public:
    SpryloNowPage(SpryloNowEngine& engine, const std::optional<VolumeCapacity>& volume, const QString& returnTitle,
                  bool managesVisit, bool animated, QWidget* parent = nullptr);
    ~SpryloNowPage() override;

    SpryloNowView* view() const { return m_view; }
    // Asked for again while on screen: reads the plan afresh, as a new visit
    // would (a run under way or a result not yet seen stays).
    void openAgain();

Q_SIGNALS:
    void openStorageRequested();

protected:
    void visitBegins() override;
    void visitEnds() override;
    void pressDefault() override;

private:
    SpryloNowEngine& m_engine;
    SpryloNowView* m_view;
};

} // namespace sprylo
