#pragma once

#include "Core/Settings.h"

#include <QSettings>

#include <memory>

namespace sprylo::test {

// A settings store of the test's own, in an INI file at `path`.
inline std::unique_ptr<Settings> iniSettings(const QString& path)
{
    return std::make_unique<Settings>(std::make_unique<QSettings>(path, QSettings::IniFormat));
}

// The user's settings file as the program names it; inside a TestHome it
// lies in the temporary configuration folder.
inline std::unique_ptr<QSettings> userSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Sprylo"),
                                       QStringLiteral("Sprylo"));
}

} // namespace sprylo::test
