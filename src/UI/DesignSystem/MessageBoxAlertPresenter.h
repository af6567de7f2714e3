#pragma once

#include "UI/DesignSystem/AlertPresenter.h"

namespace sprylo {

// The desktop's presenter: a QMessageBox on the main thread. It is the
// presenter of every process that links the user interface.
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    int run(const Alert& alert) override;
};

} // namespace sprylo
