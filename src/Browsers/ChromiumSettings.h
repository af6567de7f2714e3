#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace sprylo {

// What a Chromium browser's "Local State" file says about Memory Saver and the
// profiles that were open when the browser last wrote it.
struct ChromiumSettings {
    struct MemorySaver {
        // How eagerly the browser frees inactive tabs.
        enum class Level { moderate = 0, balanced = 1, maximum = 2 };

        bool isOn = false;
        std::optional<Level> level; // only when on, and only a known level

        static MemorySaver on(std::optional<Level> level = std::nullopt) { return {true, level}; }
        static MemorySaver off() { return {false, std::nullopt}; }
        bool operator==(const MemorySaver&) const = default;
    };

    std::optional<MemorySaver> memorySaver; // absent when the file does not say
    QStringList openProfiles;               // display names, in the file's order

    bool operator==(const ChromiumSettings&) const = default;

    // Absent when the bytes are not a JSON object.
    static std::optional<ChromiumSettings> parse(const QByteArray& localState);
    // Whether a profile's "Preferences" makes the browser reopen its last tabs.
    static bool restoresTabs(const QByteArray& preferences);

    // The largest browser file read; anything bigger is not a settings file we
    // understand and is left unread.
    static constexpr qint64 maxFileBytes = 16 * 1024 * 1024;
    // Reads a browser file whole; absent when missing, unreadable or too big.
    static std::optional<QByteArray> readFile(const QString& path);
};

QString levelWord(ChromiumSettings::MemorySaver::Level level);

} // namespace sprylo
