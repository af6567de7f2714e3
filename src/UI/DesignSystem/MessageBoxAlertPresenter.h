#pragma once

#include "Core/AlertPresenter.h"

namespace sprylo {

// The real presenter: a QMessageBox on the main thread.
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    int run(const Alert& alert) override;
};

} // namespace sprylo
