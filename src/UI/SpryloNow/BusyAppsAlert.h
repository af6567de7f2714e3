#pragma once

#include "SpryloNow/SpryloPlan.h"
#include "UI/DesignSystem/AlertPresenter.h"

#include <QList>

namespace sprylo {

// Asks before quitting applications that look busy.
namespace BusyAppsAlert {

// The question for the ticked items that look busy.
Alert alert(const QList<SpryloPlan::Item>& items);
// True only when the user chooses "Quit anyway"; nothing is asked, and the
// answer is yes, for no items.
bool quitAnyway(const QList<SpryloPlan::Item>& items, AlertPresenter& presenter = AlertPresenter::current());

} // namespace BusyAppsAlert
} // namespace sprylo
