#pragma once

#include "CheckUp/CheckUpEngine.h"
#include "UI/Components/Widgets/BackButtonPage.h"

namespace sprylo {

class CheckUpView;

// The check-up's full-window page: a way back to the section it was opened
// over and the check-up itself. It opens the engine with its scope when it
// comes on screen and closes it when it goes away, so a running check-up
// and a result not yet seen outlive a visit elsewhere.
class CheckUpPage : public BackButtonPage {
    Q_OBJECT
public:
    CheckUpPage(CheckUpEngine& engine, CheckUpScope scope, const QString& returnTitle, bool animated = true,
                QWidget* parent = nullptr);
    ~CheckUpPage() override;

    CheckUpScope scope() const { return m_scope; }
    CheckUpView* view() const { return m_view; }

protected:
    void visitBegins() override;
    void visitEnds() override;
    void pressDefault() override;

private:
    CheckUpEngine& m_engine;
    CheckUpScope m_scope;
    CheckUpView* m_view;
};

} // namespace sprylo
