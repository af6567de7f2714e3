#pragma once

// Header only: the support library links the base library, and this makes
// widgets, so only the tests that link the application include it.

#include "Core/SystemVitals.h"
#include "HomeEngines.h"
#include "UI/Components/Widgets/GaugeIconRenderer.h"
#include "UI/Popover/LivePopoverView.h"

namespace sprylo::test {

// The tray popup's content over the engines of a temporary home; without
// vitals of the test's own, a reader with no sensor over this machine's load.
inline LivePopoverView* livePopover(HomeEngines& engines, SystemVitals* vitals = nullptr)
{
    SummaryParts e;
    e.sampler = &engines.sampler;
    e.diagnostics = engines.diagnostics.get();
    e.storage = &engines.storage;
    e.timeline = &engines.timeline;
    e.settings = engines.settings.get();
    e.clock = &engines.clock;
    return new LivePopoverView(e, vitals ? vitals : new SystemVitals([] { return std::optional<double>(); }),
                               [](PressureLevel level, double load, Appearance appearance) {
                                   return GaugeIconRenderer::image(level, load, std::nullopt, appearance);
                               });
}

} // namespace sprylo::test
