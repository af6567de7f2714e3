#include "UI/Components/Widgets/AccessibleTraits.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

namespace sprylo::AccessibleTraits {

namespace {

constexpr const char* headingProperty = "spryloAccessibleHeading";

// The actions of one widget, kept as its child so they go with it.
class Actions : public QObject {
public:
    explicit Actions(QWidget* owner)
        : QObject(owner)
    {
        setObjectName(QStringLiteral("spryloAccessibleActions"));
    }
    QList<QPair<QString, std::function<void()>>> list;
};

Actions* actionsOf(const QWidget* widget, bool create)
{
    if (auto* found = widget->findChild<Actions*>(QStringLiteral("spryloAccessibleActions"), Qt::FindDirectChildrenOnly))
        return found;
    return create ? new Actions(const_cast<QWidget*>(widget)) : nullptr;
}

bool hasTraits(const QWidget* widget)
{
    return widget->property(headingProperty).toBool() || actionsOf(widget, false);
}

class TraitsInterface : public QAccessibleWidget {
public:
    explicit TraitsInterface(QWidget* widget)
        : QAccessibleWidget(widget, widget->property(headingProperty).toBool() ? QAccessible::Heading : QAccessible::Client)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        QString shown = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && shown.isEmpty())
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                shown = label->text();
        return shown;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        names += AccessibleTraits::actionNames(widget());
        return names;
    }

    void doAction(const QString& name) override
    {
        if (const Actions* actions = actionsOf(widget(), false))
            for (const auto& [actionName, perform] : actions->list)
                if (actionName == name) {
                    perform();
                    return;
                }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !hasTraits(widget))
        return nullptr;
    return new TraitsInterface(widget);
}

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Qt makes a widget's interface as soon as anything about it changes (its
// text, its name), and keeps it: one made before the traits were given is
// dropped, so the next question makes it anew with them.
void renew(QWidget* widget)
{
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(widget);
    if (existing && !dynamic_cast<TraitsInterface*>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

} // namespace

void markAsHeading(QWidget* widget)
{
    installFactory();
    widget->setProperty(headingProperty, true);
    renew(widget);
}

void setAction(QWidget* widget, const QString& name, std::function<void()> perform)
{
    installFactory();
    Actions* actions = actionsOf(widget, bool(perform));
    if (!actions)
        return;
    actions->list.removeIf([&](const auto& action) { return action.first == name; });
    if (perform)
        actions->list.append({name, std::move(perform)});
    renew(widget);
}

QStringList actionNames(const QWidget* widget)
{
    QStringList names;
    if (const Actions* actions = actionsOf(widget, false))
        for (const auto& action : actions->list)
            names << action.first;
    return names;
}

} // namespace sprylo::AccessibleTraits
