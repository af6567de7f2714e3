/*
 * Gives each kind of home-folder data its colour role and legend name, and fixes the order in
 * which the kinds are listed. The two switches and the list are kept separately, so a new kind has
 * to be added to all three.
 */
#include "UI/Storage/FolderKindStyle.h"

namespace sprylo::FolderKindStyle {

ColorRole color(std::optional<HomeFolderLabels::Kind> kind)
{
    if (!kind)
        return ColorRoles::secondary();
    switch (*kind) {
    case HomeFolderLabels::Kind::yourFiles: return [](Appearance a) { return SystemColor::teal(a); };
    case HomeFolderLabels::Kind::developer: return [](Appearance a) { return SystemColor::orange(a); };
    case HomeFolderLabels::Kind::caches: return ColorRoles::of(Palette::reclaim);
    case HomeFolderLabels::Kind::appData: return ColorRoles::of(Palette::memory);
    }
    // Reached only by a value outside the four cases; it gets the same neutral role as no kind.
    return ColorRoles::secondary();
}

QString name(HomeFolderLabels::Kind kind)
{
    switch (kind) {
    case HomeFolderLabels::Kind::yourFiles: return QStringLiteral("Your files");
    case HomeFolderLabels::Kind::developer: return QStringLiteral("Developer");
    case HomeFolderLabels::Kind::caches: return QStringLiteral("Caches");
    case HomeFolderLabels::Kind::appData: return QStringLiteral("App data");
    }
    return {};
}

const QList<HomeFolderLabels::Kind>& all()
{
    // Built once, on the first call, so the returned reference stays valid between calls.
    static const QList<HomeFolderLabels::Kind> kinds {HomeFolderLabels::Kind::yourFiles, HomeFolderLabels::Kind::developer,
                                                      HomeFolderLabels::Kind::caches, HomeFolderLabels::Kind::appData};
    return kinds;
}

} // namespace sprylo::FolderKindStyle
