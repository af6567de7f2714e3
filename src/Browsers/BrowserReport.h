#pragma once

#include "Browsers/Browser.h"
#include "Browsers/BrowserRole.h"
#include "Browsers/ChromiumSettings.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// A short plain-language remark about one browser's memory.
struct BrowserInsight {
    QString id;     // "page", "extensions" or "saver"
    QString symbol; // symbol name of its icon
    QString text;
    bool isSuggestion = false; // proposes something the user can do

    bool operator==(const BrowserInsight&) const = default;
};

// How much memory one running browser uses, by process role.
struct BrowserReport {
    struct RoleUsage {
        BrowserRole role = BrowserRole::services;
        uint64_t bytes = 0;
        int processCount = 0;
        bool operator==(const RoleUsage&) const = default;
    };

    Browser browser;
    int32_t pid = 0;
    uint64_t totalBytes = 0;
    QList<RoleUsage> roles; // one per role present, largest first
    std::optional<uint64_t> heaviestPageBytes;
    std::optional<ChromiumSettings> settings;

    QString id() const { return browser.bundleID; }
    bool operator==(const BrowserReport&) const = default;

    // At most three: the heaviest page, extensions, Memory Saver.
    QList<BrowserInsight> insights(uint64_t physicalMemory) const;
};

} // namespace sprylo
