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

} // namespace sprylo::test
