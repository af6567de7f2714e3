#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace sprylo {

// What a screen reader is told of a widget beyond Qt's own description: that
// it is a heading, and named actions it can perform (a row's "Quit …").
namespace AccessibleTraits {

// Announced as a heading (its role), with its text or accessible name.
void markAsHeading(QWidget* widget);

// A named action; `perform` runs when an assistive tool asks for it. The
// same name again replaces the action; an empty `perform` takes it away.
void setAction(QWidget* widget, const QString& name, std::function<void()> perform);
// The actions the widget carries, in the order they were set.
QStringList actionNames(const QWidget* widget);

} // namespace AccessibleTraits
} // namespace sprylo
