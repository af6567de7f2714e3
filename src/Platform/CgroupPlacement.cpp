/*
 * Turns the text of a process's cgroup file into a path, an area and, where one can be recognised,
 * an application unit. parse() picks one hierarchy's path, splits it at the slashes and sorts it
 * by its first components. It then hands the components to parseUnit() from the outside in.
 * parseUnit() tells the unit shapes apart by prefix and suffix, and launcherAndId() splits what is
 * left before unescaped() decodes it. Nothing is kept between calls.
 */
#include "Platform/CgroupPlacement.h"

#include <QRegularExpression>
#include <QStringList>

namespace sprylo {

namespace {

// Runs on the decoded id, so a slash or space that was written as an escape is refused here too.
bool isDesktopId(const QString& id)
{
    if (id.isEmpty() || id.startsWith(QLatin1Char('.')) || id.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : id) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-')
            || c == QLatin1Char('_') || c == QLatin1Char('+');
        if (!ok)
            return false;
    }
    return true;
}

// Decimal digits pass as well as hexadecimal ones; an empty string does not.
bool isRandomPart(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]+$"));
    return re.match(s).hasMatch();
}

// "[<launcher>-]<id>" with the id's own dashes escaped.
std::optional<CgroupPlacement::AppUnit> launcherAndId(const QString& escaped, CgroupPlacement::Kind kind)
{
    // Splitting has to come before decoding, while a dash inside a name is still "\x2d":
    // "gnome-firefox\x2desr" gives launcher "gnome" and id "firefox-esr". Decoded first, it would
    // fall into three parts and be refused.
    const QStringList parts = escaped.split(QLatin1Char('-'));
    CgroupPlacement::AppUnit unit;
    unit.kind = kind;
    if (parts.size() == 1) {
        unit.id = CgroupPlacement::unescaped(parts[0]);
    } else if (parts.size() == 2 && !parts[0].isEmpty()) {
        unit.launcher = CgroupPlacement::unescaped(parts[0]);
        unit.id = CgroupPlacement::unescaped(parts[1]);
    } else {
        return std::nullopt;
    }
    if (!isDesktopId(unit.id))
        return std::nullopt;
    return unit;
}

} // namespace

QString CgroupPlacement::unescaped(const QString& unitName)
{
    // Works on bytes and decodes UTF-8 only at the end, because one character may span several
    // escapes: "\xc3\xa9" becomes a single é. An incomplete or non-hexadecimal escape is copied as
    // it stands.
    QByteArray out;
    const QByteArray in = unitName.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
            bool ok = false;
            const int value = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(in[i]);
    }
    return QString::fromUtf8(out);
}

std::optional<CgroupPlacement::AppUnit> CgroupPlacement::parseUnit(const QString& name)
{
    if (name.startsWith(QLatin1String("snap."))) {
        // Neither name may contain a dot, so the dots separate them clearly:
        // "snap.firefox.firefox-<uuid>.scope" gives "firefox_firefox".
        static const QRegularExpression snap(
            QStringLiteral("^snap\\.([a-z0-9][a-z0-9-]*)\\.([A-Za-z0-9][A-Za-z0-9-]*)[.-]"
                           "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.scope$"));
        const auto m = snap.match(name);
        if (!m.hasMatch())
            return std::nullopt;
        return AppUnit {Kind::snap, m.captured(1) + QLatin1Char('_') + m.captured(2), QStringLiteral("snap")};
    }
    if (!name.startsWith(QLatin1String("app-")))
        return std::nullopt;
    QString rest = name.mid(4);
    if (rest.endsWith(QLatin1String(".scope"))) {
        rest.chop(6);
        // The last dash sets off the random part: "gnome-firefox\x2desr-1234" leaves
        // "gnome-firefox\x2desr". A dash at position 0, or none at all, would leave no name.
        const qsizetype dash = rest.lastIndexOf(QLatin1Char('-'));
        if (dash <= 0 || !isRandomPart(rest.mid(dash + 1)))
            return std::nullopt;
        rest.truncate(dash);
        if (rest.startsWith(QLatin1String("flatpak-"))) {
            // Flatpak writes its application id as it is.
            const QString id = unescaped(rest.mid(8));
            // Skips launcherAndId(), which would refuse an id with a plain dash of its own.
            if (!isDesktopId(id))
                return std::nullopt;
            return AppUnit {Kind::flatpak, id, QStringLiteral("flatpak")};
        }
        return launcherAndId(rest, Kind::scope);
    }
    if (rest.endsWith(QLatin1String(".service"))) {
        rest.chop(8);
        // The instance after "@" is optional and dropped unchecked.
        if (const qsizetype at = rest.lastIndexOf(QLatin1Char('@')); at >= 0)
            rest.truncate(at);
        return launcherAndId(rest, Kind::service);
    }
    // A slice has neither a random part nor an instance to remove, and is reported as a service.
    if (rest.endsWith(QLatin1String(".slice"))) {
        rest.chop(6);
        return launcherAndId(rest, Kind::service);
    }
    return std::nullopt;
}

std::optional<CgroupPlacement> CgroupPlacement::parse(const QByteArray& cgroupFile, uint32_t uid)
{
    QByteArray unified;
    QByteArray named;
    for (const QByteArray& line : cgroupFile.split('\n')) {
        // Both offsets keep the leading slash: "0::/user.slice" becomes "/user.slice".
        if (line.startsWith("0::/"))
            unified = line.mid(3);
        else if (const qsizetype at = line.indexOf(":name=systemd:/"); at > 0)
            named = line.mid(at + 14);
    }
    // A unified path of just "/" counts as missing, so the named systemd line can still supply the
    // placement.
    const QByteArray chosen = (!unified.trimmed().isEmpty() && unified.trimmed() != "/" ? unified : named).trimmed();
    // The root alone says nothing: no systemd, or a container's own namespace.
    if (chosen.isEmpty() || chosen == "/")
        return std::nullopt;

    CgroupPlacement p;
    p.path = QString::fromUtf8(chosen.trimmed());
    const QStringList parts = p.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString userSlice = QStringLiteral("user-%1.slice").arg(uid);
    const QString manager = QStringLiteral("user@%1.service").arg(uid);
    if (parts.size() < 3 || parts[0] != QLatin1String("user.slice") || parts[1] != userSlice)
        return p; // the system's, or another user's
    if (parts[2].startsWith(QLatin1String("session-")) && parts[2].endsWith(QLatin1String(".scope")))
        p.area = Area::userSession;
    else if (parts[2] == manager)
        p.area = parts.size() > 3 && parts[3] == QLatin1String("app.slice") ? Area::userApplications : Area::userManager;
    else
        return p;

    // The outermost application unit holds the process, unless the process
    // sits in a scope of its own below it (a terminal's shell in vte-spawn-….scope).
    for (qsizetype i = 2; i < parts.size(); ++i) {
        // Starts at the third component, since the first two are the fixed user slices.
        const auto unit = parseUnit(parts[i]);
        if (!unit)
            continue;
        // The area already found is kept; only the application stays empty.
        for (qsizetype j = i + 1; j < parts.size(); ++j)
            if (parts[j].endsWith(QLatin1String(".scope")))
                return p;
        p.app = *unit;
        // Groups nested below the unit are cut off, so processes in different subgroups of one
        // instance get the same path.
        p.unitPath = QLatin1Char('/') + parts.mid(0, i + 1).join(QLatin1Char('/'));
        break;
    }
    return p;
}

} // namespace sprylo
