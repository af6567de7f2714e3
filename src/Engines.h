#pragma once

namespace sprylo {

class AppsEngine;
class BrowserEngine;
class CheckUpEngine;
class DiagnosticsEngine;
class HealthEngine;
class ImpactLog;
class MemorySampler;
class SpryloNowEngine;
class StorageEngine;
class TimelineEngine;

// The program's engines, each made once by the root, in the order they
// depend on each other, and kept for the life of the process. The pages are
// built from this record. Every member is set but the one-click fix, which
// is absent without the running applications (most tests).
struct Engines {
    MemorySampler* sampler = nullptr;
    ImpactLog* impact = nullptr;
    HealthEngine* health = nullptr;
    BrowserEngine* browsers = nullptr;
    TimelineEngine* timeline = nullptr;
    StorageEngine* storage = nullptr;
    DiagnosticsEngine* diagnostics = nullptr;
    AppsEngine* apps = nullptr;
    SpryloNowEngine* spryloNow = nullptr;
    CheckUpEngine* checkUp = nullptr;
};

} // namespace sprylo
