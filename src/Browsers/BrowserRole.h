#pragma once

#include "Browsers/Browser.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace sprylo {

// The job of one browser process.
enum class BrowserRole { pages, extensions, graphics, browser, services };

namespace BrowserRoles {

// Every role, in display order.
const QList<BrowserRole>& all();

// Classifies a process from its name and arguments (the first argument being
// the program's own argument zero).
BrowserRole classify(Browser::Engine engine, const QString& name, const QStringList& arguments, bool isMainProcess);

} // namespace BrowserRoles
} // namespace sprylo
