#include "Core/AlertPresenter.h"

namespace sprylo {

namespace {

// Where no dialogs are installed, a question cannot be asked: it goes unanswered.
class UnansweredAlertPresenter final : public AlertPresenter {
public:
    int run(const Alert&) override { return -1; }
};

AlertPresenter*& installed()
{
    static AlertPresenter* presenter = nullptr;
    return presenter;
}

} // namespace

AlertPresenter& AlertPresenter::current()
{
    static UnansweredAlertPresenter unanswered;
    AlertPresenter* p = installed();
    return p ? *p : unanswered;
}

void AlertPresenter::setCurrent(AlertPresenter* presenter)
{
    installed() = presenter;
}

} // namespace sprylo
