#pragma once

#include <QString>
#include <QStringList>

namespace sprylo {

// One modal question to the user.
struct Alert {
    enum class Style { informational, warning, critical };

    QString message;
    QString informativeText;
    Style style = Style::informational;
    // In order; a button titled "Cancel" takes Escape, and the question
    // opens with the focus on it (Return and Space press the focused button).
    QStringList buttons;
    // The button Return chooses while the focus is on none (a question
    // without "Cancel" opens with the focus on it); the first unless a
    // question would make Return do something that cannot be undone.
    int defaultButton = 0;
    // A button drawn as dangerous, which Return chooses only with the focus
    // on it; -1 for none.
    int destructiveButton = -1;
};

// Runs modal alerts: the one road by which the user interface asks. Engines
// and services never ask; they offer what a question needs and do the work
// once the view has its answer.
//
// The questions go to the desktop's message boxes, which the program's root
// puts in place as it starts; a test installs its own presenter to answer
// them. Main thread only.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // Brings the program to the front, runs the alert modally and returns the
    // index of the button that ended it, or -1 for any other ending.
    virtual int run(const Alert& alert) = 0;

    // The installed presenter, else the desktop's message boxes.
    static AlertPresenter& current()
    {
        AlertPresenter* presenter = installed() ? installed() : desktop();
        Q_ASSERT_X(presenter, "AlertPresenter", "a question asked without the user interface");
        return *presenter;
    }
    // Installs a presenter (not owned) in place of the message boxes; null
    // puts the message boxes back.
    static void setCurrent(AlertPresenter* presenter) { installed() = presenter; }
    // The desktop's presenter (not owned), put in place by the root as the
    // program starts; null takes it away.
    static void setDesktop(AlertPresenter* presenter) { desktop() = presenter; }

private:
    // Held in inline functions so that every library of the process shares
    // the one slot.
    static AlertPresenter*& installed()
    {
        static AlertPresenter* presenter = nullptr;
        return presenter;
    }
    static AlertPresenter*& desktop()
    {
        static AlertPresenter* presenter = nullptr;
        return presenter;
    }
};

} // namespace sprylo
