#pragma once

#include "CheckUp/CheckUpEngine.h"

#include <QWidget>

namespace sprylo {

class CheckUpView;
class PageBackButton;

// The check-up's full-window page: a way back to the section it was opened
// over and the check-up itself, in a column at most 640 points wide. It
// opens the engine with its scope when it comes on screen and closes it
// when it goes away, so a running check-up and a result not yet seen
// outlive a visit elsewhere. Return presses the screen's one default
// button; Escape leaves through the back button.
class CheckUpPage : public QWidget {
    Q_OBJECT
public:
    CheckUpPage(CheckUpEngine& engine, CheckUpScope scope, const QString& returnTitle, bool animated = true,
                QWidget* parent = nullptr);
    ~CheckUpPage() override;

    CheckUpScope scope() const { return m_scope; }
    CheckUpView* view() const { return m_view; }
    PageBackButton* backButton() const { return m_back; }

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void leave();

    CheckUpEngine& m_engine;
    CheckUpScope m_scope;
    bool m_visiting = false;
    PageBackButton* m_back;
    CheckUpView* m_view;
};

} // namespace sprylo
