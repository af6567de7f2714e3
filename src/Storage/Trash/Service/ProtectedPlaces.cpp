#include "Storage/Trash/Service/ProtectedPlaces.h"

#include "Platform/PlatformPaths.h"

#include <QDir>

namespace sprylo {

QString ProtectedPlaces::Place::path() const
{
    return QDir::cleanPath(below.isEmpty() ? folder : folder + QLatin1Char('/') + below);
}

QString ProtectedPlaces::Place::name() const
{
    const QString p = path();
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

bool ProtectedPlaces::isTrashName(const QString& name)
{
    return name == QLatin1String(".Trash") || name.startsWith(QLatin1String(".Trash-"));
}

ProtectedPlaces::ProtectedPlaces(const QString& home)
    : m_home(QDir::cleanPath(home))
{
    using namespace PlatformPaths;
    const QString& h = m_home;
    const QString data = dataHome();

    // Where applications keep their own data, in the order their kinds are
    // preferred when two of them are the same folder. None moves as a whole.
    add(cacheHome(), {}, itself, itself, {}, {QStringLiteral("caches")});
    add(stateHome(), {}, itself, itself, {}, {QStringLiteral("logs")});
    add(configHome(), {}, itself, itself, {}, {QStringLiteral("application support")});
    add(data, {}, itself, itself, {}, {QStringLiteral("application support")});
    // Flatpak's data folder holds one folder per application; the explorer
    // offers none of them, the guard judges them as any folder in the home.
    add(flatpakAppData(), {}, none, itself | entries, {}, {QStringLiteral("containers")});

    // ~/.local holds bin/, lib/, share/, state/ the way a Library holds its folders.
    add(h, QStringLiteral(".local"), itself | entries, itself | entries);
    // The user's own folders (Desktop, Documents, …), wherever the desktop puts them.
    for (const QString& folder : userFolders(h))
        add(folder, {}, itself, itself);
    add(h, QStringLiteral(".var"), none, itself);

    // A Library and its cloud folders, for a home folder laid out that way.
    // The guard knows the Library only by its name.
    add(h, QStringLiteral("Library"), nameInAnyCase, itself | entries);
    for (const char* cloud : {"Mobile Documents", "CloudStorage", "Containers", "Group Containers"})
        add(h, QStringLiteral("Library/") + QLatin1String(cloud), none, entries);
    add(h, QStringLiteral("Library/Keychains"), none, tree);
    add(userApplications(), {}, none, itself);

    // Folders directly in the home folder that the guard keeps by their name
    // alone, in any letter case, wherever the desktop puts the user's folders.
    for (const char* name :
         {"Applications", "Desktop", "Documents", "Downloads", "Movies", "Music", "Pictures", "Public", "Templates", "Videos"})
        add(h, QLatin1String(name), nameInAnyCase, none);

    // The Trash, and what it holds.
    add(homeTrash(), {}, tree, tree);
    add(h, QStringLiteral(".Trash"), nameInAnyCase, tree);

    // What never moves, whoever asks, in the order it is asked. Mail, saved
    // passwords and keys sit where Linux desktops keep them. The guard and
    // the explorer ask the precious-items check about these; saved passwords
    // they also seal themselves, so that a link at the folder itself is followed.
    const QString mail = QStringLiteral(
        "This is your Mail data, which may hold messages that exist nowhere else. Remove mail in Mail instead.");
    const QString passwords = QStringLiteral("This holds your saved passwords. Sprylo won’t move it.");
    const auto precious = [this](const QString& folder, const QString& below, const QString& reason, Rules sealed = none) {
        add(folder, below, sealed, sealed, reason);
    };
    precious(h, QStringLiteral("Music/Music"),
             QStringLiteral("This is a media library from one of Apple’s apps. Remove items in that app instead."));
    precious(h, QStringLiteral("Music/iTunes"),
             QStringLiteral("This is a media library from an older Apple app. Remove items in the app that uses it instead."));
    precious(h, QStringLiteral("Pictures/Photo Booth Library"),
             QStringLiteral("This is your Photo Booth library. Remove photos in Photo Booth instead."));
    precious(h, QStringLiteral(".thunderbird"), mail);
    precious(data, QStringLiteral("evolution/mail"), mail);
    precious(data, QStringLiteral("keyrings"), passwords, tree);
    precious(data, QStringLiteral("kwalletd"), passwords, tree);
    precious(h, QStringLiteral(".ssh"),
             QStringLiteral("These are your SSH keys, which let you sign in to servers. Sprylo won’t move them."));
    precious(h, QStringLiteral(".gnupg"),
             QStringLiteral("These are your encryption keys, which unlock your signed and encrypted data. Sprylo won’t move them."));
}

void ProtectedPlaces::add(const QString& folder, const QString& below, Rules guard, Rules explorer, const QString& preciousReason,
                          const QStringList& dataKinds)
{
    Place place;
    place.folder = folder;
    place.below = below;
    place.guard = guard;
    place.explorer = explorer;
    place.preciousReason = preciousReason;
    place.dataKinds = dataKinds;
    // The environment may name one folder twice (an XDG folder set to
    // another's place, the user's applications folder in the home folder):
    // it is still one place, kept in every way any of its names asks.
    const QString path = place.path();
    for (Place& known : m_places) {
        if (known.path() != path)
            continue;
        known.guard |= place.guard;
        known.explorer |= place.explorer;
        known.dataKinds += place.dataKinds;
        if (known.preciousReason.isEmpty() && !place.preciousReason.isEmpty()) {
            // The precious check resolves the folder a place is named below.
            known.preciousReason = place.preciousReason;
            known.folder = place.folder;
            known.below = place.below;
        }
        return;
    }
    m_places.append(place);
}

} // namespace sprylo
