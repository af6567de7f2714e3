#pragma once

#include "UI/DesignSystem/AlertPresenter.h"

#include <QList>

#include <functional>

namespace sprylo::test {

// Answers every modal alert with a chosen button index (-1: dismissed with
// Escape) and keeps the alerts it was shown. Installed while it lives.
class FakeAlertPresenter final : public AlertPresenter {
public:
    explicit FakeAlertPresenter(int answer = 0)
        : answer(answer)
    {
        AlertPresenter::setCurrent(this);
    }
    ~FakeAlertPresenter() override { AlertPresenter::setCurrent(nullptr); }

    int run(const Alert& alert) override
    {
        shown.append(alert);
        if (whileShown)
            whileShown(); // what happens while the user reads the question
        return answer;
    }

    int answer;
    QList<Alert> shown;
    std::function<void()> whileShown;
};

} // namespace sprylo::test
