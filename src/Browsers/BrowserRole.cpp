#include "Browsers/BrowserRole.h"

namespace sprylo::BrowserRoles {

const QList<BrowserRole>& all()
{
    static const QList<BrowserRole> roles {BrowserRole::pages, BrowserRole::extensions, BrowserRole::graphics,
                                           BrowserRole::browser, BrowserRole::services};
    return roles;
}

namespace {

BrowserRole chromiumRole(const QString& name, const QStringList& arguments)
{
    if (name.contains(QLatin1String("crashpad")))
        return BrowserRole::services;
    const QLatin1String typePrefix("--type=");
    for (const QString& argument : arguments) {
        if (!argument.startsWith(typePrefix))
            continue;
        const QString type = argument.mid(typePrefix.size());
        if (type == QLatin1String("renderer"))
            return arguments.contains(QStringLiteral("--extension-process")) ? BrowserRole::extensions : BrowserRole::pages;
        if (type == QLatin1String("gpu-process"))
            return BrowserRole::graphics;
        return BrowserRole::services;
    }
    return BrowserRole::services;
}

BrowserRole webkitRole(const QString& name)
{
    if (name.contains(QLatin1String("WebContent")))
        return BrowserRole::pages;
    if (name.contains(QLatin1String("GPU")))
        return BrowserRole::graphics;
    if (name.contains(QLatin1String("extension"), Qt::CaseInsensitive))
        return BrowserRole::extensions;
    return BrowserRole::services;
}

BrowserRole geckoRole(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return BrowserRole::services;
    const QString& last = arguments.last();
    if (last == QLatin1String("tab"))
        return BrowserRole::pages;
    if (last == QLatin1String("gpu"))
        return BrowserRole::graphics;
    if (last == QLatin1String("extension"))
        return BrowserRole::extensions;
    return BrowserRole::services;
}

} // namespace

BrowserRole classify(Browser::Engine engine, const QString& name, const QStringList& arguments, bool isMainProcess)
{
    if (isMainProcess)
        return BrowserRole::browser;
    switch (engine) {
    case Browser::Engine::chromium: return chromiumRole(name, arguments);
    case Browser::Engine::webkit: return webkitRole(name);
    case Browser::Engine::gecko: return geckoRole(arguments);
    }
    return BrowserRole::services;
}

} // namespace sprylo::BrowserRoles
