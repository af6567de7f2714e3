#pragma once

#include "UI/DesignSystem/AlertPresenter.h"

namespace sprylo {

// The desktop's presenter: a QMessageBox on the main thread. The program's
// root puts it in place (AlertPresenter::setDesktop) before any view can ask.
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    int run(const Alert& alert) override;
};

} // namespace sprylo
