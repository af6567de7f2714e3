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
    // In order; a button titled "Cancel" takes Escape.
    QStringList buttons;
    // The button Return chooses; the first unless a question would make
    // Return do something that cannot be undone.
    int defaultButton = 0;
    // A button drawn as dangerous, which Return never chooses; -1 for none.
    int destructiveButton = -1;
};

// Runs modal alerts. The program has one presenter at a time; tests install
// their own to answer the questions.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // Brings the program to the front, runs the alert modally and returns the
    // index of the button that ended it, or -1 for any other ending.
    virtual int run(const Alert& alert) = 0;

    // The installed presenter. Until the application installs its dialogs
    // (the command-line modes never do), every alert ends unanswered (-1).
    static AlertPresenter& current();
    // Installs a presenter (not owned); null goes back to the unanswered one.
    static void setCurrent(AlertPresenter* presenter);
};

} // namespace sprylo
