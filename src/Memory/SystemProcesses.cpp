/*
 * Maps process names to sentences a person can read about what a desktop or system component does
 * and whether its memory use settles. One table, built once, holds the texts under full program
 * names; a second, derived from it, holds the long names as the kernel cuts them. A lookup tries
 * the full name first and turns to the cut names when that fails. The result serves two ends: the
 * sentence shown for a process group, and ProcessProbe's decision whether a process of the current
 * user counts as part of the system. No state changes after the tables are built.
 */
#include "Memory/SystemProcesses.h"

namespace sprylo {

namespace {

// The kernel keeps 15 characters of a process's name; a longer name shows
// cut short in the process list ("tracker-miner-fs-3" as "tracker-miner-f").
constexpr qsizetype kernelNameLength = 15;

} // namespace

// Returns a reference to a table that lives until the program ends, so callers may keep iterators
// into it. An entry does more than supply a text: ProcessProbe::isPartOfMacOS treats any process
// of the current user whose name is explained as part of the system, so adding a program here also
// changes how its group is classified.
const QHash<QString, QString>& SystemProcesses::explanations()
{
    // The table is filled by a lambda called on the spot, which lets the shared sentence parts
    // below be locals that vanish once it is built. Initialization of a function's static runs
    // once even when several threads arrive together, which matters because ProcessProbe's
    // functions may run on any thread.
    static const QHash<QString, QString> table = [] {
        // This part and onDemand are appended to a finished sentence, hence the leading space.
        // Without it the two sentences would run together.
        const QString reopened = QStringLiteral(" The system reopens it straight away if it quits.");
        const QString onDemand = QStringLiteral(" The system starts it again as soon as a program needs it.");
        // Continues a sentence already begun, so it starts in lower case without a space; the
        // entries supply "indexing, " with the comma and the space before it.
        const QString indexer = QStringLiteral(
            "keeping its file search index up to date. Busy after many files change, then settles down.");
        // Also continues a sentence, but follows "indexing " without a comma: "GNOME’s file search
        // indexing reading new or changed files for search" is how the joined text begins.
        const QString extractor = QStringLiteral("reading new or changed files for search. Settles down once they’re indexed.");
        const QString bus = QStringLiteral("The message bus the desktop’s programs and services talk to each other through.");
        // The four portal entries need one common text, not just similar ones: cut to 15
        // characters they all become "xdg-desktop-por", and a process seen under that name could
        // be any of them.
        const QString portal = QStringLiteral(
            "Lets programs, sandboxed ones above all, open files, share the screen and read the desktop’s settings through the desktop.");
        const QString packages = QStringLiteral("Installing or updating software packages. It finishes on its own.");
        // Keys are written in full and matched with their exact case, so "Xorg" is found and
        // "xorg" is not. Don't add shortened forms by hand, since explanation() derives them. Two
        // long names that agree in their first 15 characters must carry the same text, as
        // "unattended-upgrade" and "unattended-upgrades" do: both are cut to "unattended-upgr",
        // and just one text can be kept for it.
        return QHash<QString, QString> {
            // Display servers, compositors and desktop shells
            {QStringLiteral("Xorg"),
             QStringLiteral(
                 "The X display server: it draws everything on your screens. More displays, higher resolutions and many open windows make it bigger; closing windows you don’t need helps, and logging out resets it.")},
            {QStringLiteral("Xwayland"),
             QStringLiteral(
                 "Draws the windows of programs made for X11 on a Wayland desktop. More of those windows make it bigger; closing them helps.")},
            {QStringLiteral("gnome-shell"),
             QStringLiteral(
                 "The GNOME desktop: the top bar, the overview and the compositor that draws every window. Many open windows and extensions make it bigger; logging out resets it.")},
            {QStringLiteral("mutter"),
             QStringLiteral("GNOME’s window manager and compositor: it draws every window on your screens.")},
            {QStringLiteral("kwin_wayland"),
             QStringLiteral(
                 "KDE Plasma’s compositor: it draws every window on your screens. More displays and many open windows make it bigger; logging out resets it.")},
            {QStringLiteral("kwin_x11"),
             QStringLiteral(
                 "KDE Plasma’s window manager and compositor on X11: window frames, effects and moving windows. Many open windows make it bigger.")},
            {QStringLiteral("plasmashell"),
             QStringLiteral(
                 "KDE Plasma’s desktop and panels with their widgets. Widgets that show live data make it bigger; logging out resets it.")},
            {QStringLiteral("xfwm4"), QStringLiteral("Xfce’s window manager: window frames and moving windows.") + reopened},
            {QStringLiteral("xfce4-panel"), QStringLiteral("Xfce’s panels and their plugins.") + reopened},
            {QStringLiteral("xfdesktop"), QStringLiteral("Xfce’s desktop background and icons.") + reopened},
            {QStringLiteral("cinnamon"),
             QStringLiteral(
                 "The Cinnamon desktop: its panel, menus and the compositor that draws every window. Logging out resets it.")},
            {QStringLiteral("marco"), QStringLiteral("MATE’s window manager: window frames and moving windows.")},
            {QStringLiteral("mate-panel"), QStringLiteral("MATE’s panels and their applets.")},
            // Sound
            {QStringLiteral("pipewire"),
             QStringLiteral("PipeWire, which plays and records all sound and carries screen sharing.") + onDemand},
            {QStringLiteral("pipewire-pulse"),
             QStringLiteral("PipeWire’s stand-in for PulseAudio, so programs made for it can play and record sound.") + onDemand},
            {QStringLiteral("wireplumber"),
             QStringLiteral("Chooses where PipeWire’s sound goes: which speakers, headphones or microphone each program uses.")},
            {QStringLiteral("pulseaudio"), QStringLiteral("PulseAudio, which plays and records all sound.") + onDemand},
            // File search indexing
            {QStringLiteral("tracker-miner-fs-3"), QStringLiteral("GNOME’s file search indexing, ") + indexer},
            {QStringLiteral("localsearch-3"), QStringLiteral("GNOME’s file search indexing, ") + indexer},
            {QStringLiteral("tracker-extract-3"), QStringLiteral("GNOME’s file search indexing ") + extractor},
            {QStringLiteral("localsearch-extractor-3"), QStringLiteral("GNOME’s file search indexing ") + extractor},
            {QStringLiteral("baloo_file"), QStringLiteral("KDE’s file search indexing, ") + indexer},
            {QStringLiteral("baloo_file_extractor"), QStringLiteral("KDE’s file search indexing ") + extractor},
            // The journal, the session and the services every desktop runs
            {QStringLiteral("systemd-journald"), QStringLiteral("Collects the system’s log, the journal.")},
            {QStringLiteral("systemd"),
             QStringLiteral("The service manager: it starts and watches the system’s services and those of your session.")},
            {QStringLiteral("systemd-logind"),
             QStringLiteral("Keeps track of who is logged in, and handles the power button, the lid and sleep.")},
            {QStringLiteral("systemd-udevd"), QStringLiteral("Sets up devices as they are plugged in.")},
            {QStringLiteral("systemd-oomd"),
             QStringLiteral(
                 "Watches memory pressure and stops the programs using the most memory when the computer is about to run out.")},
            {QStringLiteral("systemd-resolved"),
             QStringLiteral("Looks up the addresses of the websites and servers programs connect to.")},
            {QStringLiteral("systemd-timesyncd"), QStringLiteral("Keeps the clock right by asking time servers.")},
            {QStringLiteral("dbus-daemon"), bus},
            {QStringLiteral("dbus-broker"), bus},
            {QStringLiteral("dbus-broker-launch"), bus},
            {QStringLiteral("gnome-session-binary"),
             QStringLiteral("GNOME’s session manager: it starts the desktop and its services when you log in.")},
            {QStringLiteral("ksmserver"),
             QStringLiteral("KDE’s session manager: it starts the desktop and saves your session when you log out.")},
            {QStringLiteral("xfce4-session"),
             QStringLiteral("Xfce’s session manager: it starts the desktop and saves your session when you log out.")},
            {QStringLiteral("gvfsd"),
             QStringLiteral("Lets programs reach network shares, phones, cameras and the Trash the way your file manager does.")},
            {QStringLiteral("gvfsd-fuse"),
             QStringLiteral("Makes the network shares and devices your file manager opened reachable as ordinary folders.")},
            {QStringLiteral("gvfsd-metadata"),
             QStringLiteral("Keeps the notes file managers add to files, such as emblems and where icons sit.")},
            {QStringLiteral("gvfs-udisks2-volume-monitor"),
             QStringLiteral("Tells file managers when drives and memory sticks come and go.")},
            {QStringLiteral("xdg-desktop-portal"), portal},
            {QStringLiteral("xdg-desktop-portal-gnome"), portal},
            {QStringLiteral("xdg-desktop-portal-gtk"), portal},
            {QStringLiteral("xdg-desktop-portal-kde"), portal},
            {QStringLiteral("at-spi2-registryd"),
             QStringLiteral("Connects screen readers and other assistive tools to your programs.")},
            {QStringLiteral("at-spi-bus-launcher"),
             QStringLiteral("Starts the message bus that screen readers and other assistive tools use.")},
            {QStringLiteral("gnome-keyring-daemon"),
             QStringLiteral("Keeps your saved passwords and keys, unlocked when you log in.")},
            {QStringLiteral("kwalletd5"), QStringLiteral("KDE Wallet, which keeps your saved passwords.")},
            {QStringLiteral("kwalletd6"), QStringLiteral("KDE Wallet, which keeps your saved passwords.")},
            {QStringLiteral("ibus-daemon"),
             QStringLiteral("The input method service: typing in other scripts, accented letters and emoji.")},
            {QStringLiteral("fcitx5"),
             QStringLiteral("The input method service: typing in other scripts, accented letters and emoji.")},
            // Packages and firmware
            {QStringLiteral("packagekitd"),
             QStringLiteral("Checking for, downloading or installing software updates. Busy while it works, then settles down.")},
            {QStringLiteral("unattended-upgrade"),
             QStringLiteral("Installing security updates in the background. It finishes on its own.")},
            {QStringLiteral("unattended-upgrades"),
             QStringLiteral("Installing security updates in the background. It finishes on its own.")},
            {QStringLiteral("apt"), packages},
            {QStringLiteral("apt-get"), packages},
            {QStringLiteral("dpkg"), packages},
            {QStringLiteral("fwupd"), QStringLiteral("Checks for and installs firmware updates for your computer’s devices.")},
            {QStringLiteral("snapd"),
             QStringLiteral("Installs, updates and runs snap packages. Busy while snaps refresh, then settles down.")},
            // GNOME's settings and data services
            {QStringLiteral("gsd-xsettings"),
             QStringLiteral("Passes your GNOME settings, such as fonts, scaling and theme, on to programs made for X11.")},
            {QStringLiteral("gsd-media-keys"),
             QStringLiteral("Handles the volume, brightness and media keys and GNOME’s other shortcuts.")},
            {QStringLiteral("gsd-power"),
             QStringLiteral("Applies GNOME’s power settings: dimming the screen, sleep and what happens on low battery.")},
            {QStringLiteral("gsd-color"), QStringLiteral("Applies colour profiles to your screens and printers, and Night Light.")},
            {QStringLiteral("gsd-housekeeping"),
             QStringLiteral("Warns when the disk is nearly full and clears out old thumbnails and temporary files.")},
            {QStringLiteral("gsd-keyboard"), QStringLiteral("Applies GNOME’s keyboard settings.")},
            {QStringLiteral("gsd-smartcard"), QStringLiteral("Watches for smart cards being inserted and removed.")},
            {QStringLiteral("gsd-sharing"), QStringLiteral("Turns GNOME’s sharing services on and off as you change networks.")},
            {QStringLiteral("gsd-wacom"), QStringLiteral("Applies your drawing tablet settings.")},
            {QStringLiteral("gsd-print-notifications"),
             QStringLiteral("Tells you about printers and print jobs that need attention.")},
            {QStringLiteral("gsd-rfkill"), QStringLiteral("Handles airplane mode, turning wireless devices on and off.")},
            {QStringLiteral("gsd-datetime"),
             QStringLiteral("Sets the time zone from your location when automatic time zone is on.")},
            {QStringLiteral("gsd-sound"), QStringLiteral("Applies GNOME’s sound settings.")},
            {QStringLiteral("gsd-a11y-settings"), QStringLiteral("Applies GNOME’s accessibility settings.")},
            {QStringLiteral("gsd-screensaver-proxy"),
             QStringLiteral("Passes older programs’ requests to keep the screen on to GNOME.")},
            {QStringLiteral("gsd-usb-protection"),
             QStringLiteral("Blocks new USB devices while the screen is locked, when USB protection is on.")},
            {QStringLiteral("evolution-source-registry"),
             QStringLiteral("Keeps the list of your accounts, calendars and address books for GNOME’s programs.")},
            {QStringLiteral("evolution-calendar-factory"),
             QStringLiteral("Serves your calendars and tasks to GNOME’s programs and the top bar’s clock.")},
            {QStringLiteral("evolution-addressbook-factory"), QStringLiteral("Serves your contacts to GNOME’s programs.")},
            {QStringLiteral("goa-daemon"), QStringLiteral("Keeps your GNOME online accounts signed in.")},
            // KDE's and Xfce's settings and data services
            {QStringLiteral("kded5"),
             QStringLiteral(
                 "KDE’s background services: networks, Bluetooth, shortcuts and other modules that run while you’re logged in.")},
            {QStringLiteral("kded6"),
             QStringLiteral(
                 "KDE’s background services: networks, Bluetooth, shortcuts and other modules that run while you’re logged in.")},
            {QStringLiteral("kglobalaccel5"), QStringLiteral("Handles KDE’s keyboard shortcuts that work in every program.")},
            {QStringLiteral("kactivitymanagerd"),
             QStringLiteral("Keeps track of KDE’s activities and the files you used recently.")},
            {QStringLiteral("akonadiserver"),
             QStringLiteral("KDE’s store for mail, calendars and contacts. Busy while it syncs, then settles down.")},
            {QStringLiteral("xfsettingsd"),
             QStringLiteral("Applies your Xfce settings, such as fonts, theme and displays, to programs.")},
        };
    }();
    return table;
}

// Keyed by an application's bundle identifier, not by process name as explanations() is. While it
// holds no entries, text() has no sentence for any application group.
const QHash<QString, QString>& SystemProcesses::relaunchedByMacOS()
{
    // The desktops reopen their own parts (panels, shells, sound) as session
    // services, never as applications, so they are explained by process name
    // above; no application is reopened by the system.
    static const QHash<QString, QString> table;
    return table;
}

// Looks a process name up in two steps, the full name and then the kernel's cut form, and returns
// nullopt when neither is known. Callers rely on the difference between absent and present,
// because ProcessProbe reads a present value as "this belongs to the system".
std::optional<QString> SystemProcesses::explanation(const QString& processName)
{
    // The exact match comes first so that a name which is complete gets its own entry, whatever
    // its length. It also covers names handed over in full, such as "systemd-resolved" with its 16
    // characters.
    const auto exact = explanations().constFind(processName);
    if (exact != explanations().constEnd())
        return *exact;
    // A cut name has exactly 15 characters. Anything shorter is already the whole name and
    // anything longer was not cut, so both end here without an entry. This keeps a short name such
    // as "systemd-j" from matching by prefix.
    if (processName.size() != kernelNameLength)
        return std::nullopt;
    // Built at the first 15-character name that has no exact entry, then kept for later calls. It
    // is derived from explanations(), so a new long name there is covered without a change here.
    static const QHash<QString, QString> shortened = [] {
        QHash<QString, QString> names;
        for (auto it = explanations().constBegin(); it != explanations().constEnd(); ++it) {
            // Names of 15 characters or fewer reach the process list whole and are found by the
            // exact lookup, so they are left out. "systemd-journald" has 16 and is stored as
            // "systemd-journal". When two names give the same cut form, the one inserted last
            // stays, and a QHash is walked in no defined order; the choice makes no difference as
            // long as their texts are equal.
            if (it.key().size() > kernelNameLength)
                names.insert(it.key().left(kernelNameLength), it.value());
        }
        return names;
    }();
    // For "systemd-resolve", the exact lookup fails, the length is 15, and this finds the text of
    // "systemd-resolved". A different program whose real name happens to be one of these cut forms
    // would get the same text, since the name is all there is to compare.
    const auto cut = shortened.constFind(processName);
    if (cut != shortened.constEnd())
        return *cut;
    return std::nullopt;
}

// Chooses the sentence for a whole group. Its kind decides which table is asked, and nullopt means
// there is nothing to say about it. The user who runs the group is not considered here.
std::optional<QString> SystemProcesses::text(const ProcessGroup& group)
{
    // An application never falls through to the lookup by process name. Its group carries a name
    // meant for display, and one that happened to equal a component's name would otherwise be
    // given that component's text.
    if (group.isApplication) {
        // The identifier is optional and must be tested before it is dereferenced.
        if (group.bundleIdentifier && relaunchedByMacOS().contains(*group.bundleIdentifier))
            return relaunchedByMacOS().value(*group.bundleIdentifier);
        return std::nullopt;
    }
    // In groups from ProcessProbe this name has passed through displayName(), while
    // isPartOfMacOS() looks up the kernel's name. The two agree for the present entries because
    // displayName() rewrites none of them. An entry for "java" would break that: the process would
    // count as the system's, yet its group, shown as "Java", would find no text.
    return explanation(group.name);
}

} // namespace sprylo
