#pragma once

#include "Services/Preferences.h"

#include "FakeClock.h"
#include "RecordingNotificationCenter.h"
#include "TestHome.h"
#include "TestSettings.h"

namespace sprylo::test {

// What the pressure notices and the sampler's consumers talk to, in a
// temporary home: the user's preferences, a notification center that
// records what it is given, and a clock the test moves.
struct UserServices {
    TestHome home;
    Preferences preferences {userSettings()};
    RecordingNotificationCenter center;
    FakeClock clock;
};

} // namespace sprylo::test
