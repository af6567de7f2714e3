/*
 * Finds Android virtual devices for which no named system image is installed, and builds the text
 * that describes a device. deviceFolders first settles the SDK roots and the device folder, then
 * follows each .ini there to its device, reads that device's config.ini and looks for the images.
 * label reads config.ini again by itself and words the image through imageName. An unreadable .ini
 * counts as one without keys.
 */
#include "Storage/Cleanup/UnavailableSimulators.h"

#include "Platform/RegularFile.h"
#include "Storage/Walk/FolderListing.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace sprylo::UnavailableSimulators {

namespace {

// The "key=value" lines of an emulator's .ini file.
QHash<QString, QString> readIni(const QString& path)
{
    QHash<QString, QString> values;
    const auto bytes = RegularFile::bytes(path, RegularFile::smallRecordBytes);
    if (!bytes)
        return values;
    for (const QByteArray& line : bytes->split('\n')) {
        // The first "=" splits the line, so a value may hold more of them. Lines without one, or
        // with nothing before it, are dropped; a key given twice keeps its later value.
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0 || line.trimmed().startsWith('#'))
            continue;
        values.insert(QString::fromUtf8(line.left(equals).trimmed()), QString::fromUtf8(line.mid(equals + 1).trimmed()));
    }
    return values;
}

bool isFolder(const QString& path)
{
    const QFileInfo info(path);
    // isDir() follows links, so a link to a folder has to be ruled out separately.
    return info.isDir() && !info.isSymLink();
}

QString variable(const QProcessEnvironment& environment, const char* name)
{
    return environment.value(QString::fromLatin1(name));
}

// The system image folders a device's config names, in the emulator's order.
QStringList imageFolders(const QHash<QString, QString>& config)
{
    QStringList folders;
    // A gap in the numbering is passed over, so image.sysdir.2 counts even without image.sysdir.1.
    for (int n = 1; n <= 9; ++n) {
        const QString value = config.value(QStringLiteral("image.sysdir.%1").arg(n));
        if (!value.isEmpty())
            folders << value;
    }
    return folders;
}

bool imageInstalled(const QString& sysdir, const QStringList& roots)
{
    // An absolute path is tested as it stands; a relative one needs to exist under just one root.
    if (QDir::isAbsolutePath(sysdir))
        return isFolder(sysdir);
    for (const QString& root : roots)
        if (isFolder(FolderListing::join(root, sysdir)))
            return true;
    return false;
}

} // namespace

QString avdHome(const QString& home, const QProcessEnvironment& environment)
{
    // An empty variable counts as unset. The chosen path is returned without a check that it
    // exists.
    if (const QString avd = variable(environment, "ANDROID_AVD_HOME"); !avd.isEmpty())
        return avd;
    for (const char* name : {"ANDROID_EMULATOR_HOME", "ANDROID_USER_HOME"})
        if (const QString user = variable(environment, name); !user.isEmpty())
            return FolderListing::join(user, QStringLiteral("avd"));
    if (const QString sdkHome = variable(environment, "ANDROID_SDK_HOME"); !sdkHome.isEmpty())
        return FolderListing::join(sdkHome, QStringLiteral(".android/avd"));
    return FolderListing::join(home, QStringLiteral(".android/avd"));
}

QStringList sdkRoots(const QString& home, const QProcessEnvironment& environment)
{
    QStringList roots;
    for (const QString& root : {variable(environment, "ANDROID_HOME"), variable(environment, "ANDROID_SDK_ROOT"),
                                FolderListing::join(home, QStringLiteral("Android/Sdk"))}) {
        // Unlike isFolder, this accepts a root that is a link to a folder. Repeats are found by
        // their text, so two spellings of one folder both stay, which only means looking there
        // twice.
        if (!root.isEmpty() && QFileInfo(root).isDir() && !roots.contains(root))
            roots << root;
    }
    return roots;
}

QStringList deviceFolders(const QString& home, const QProcessEnvironment& environment)
{
    const QStringList roots = sdkRoots(home, environment);
    if (roots.isEmpty())
        return {}; // without an SDK to look in, no image can be called missing
    const QString avd = avdHome(home, environment);
    QStringList folders;
    for (const QFileInfo& entry : FolderListing::entries(avd)) {
        if (entry.suffix() != QLatin1String("ini") || !entry.isFile())
            continue;
        // Only the last suffix goes: "Pixel.7.ini" gives "Pixel.7", and so the folder
        // "Pixel.7.avd".
        const QString name = entry.completeBaseName();
        const QHash<QString, QString> pointer = readIni(entry.filePath());
        QString folder = pointer.value(QStringLiteral("path"));
        // A pointer that is missing or leads to no real folder falls back to the folder beside the
        // .ini. That one is unchecked as yet, so the test below asks isFolder again.
        if (folder.isEmpty() || !isFolder(folder))
            folder = FolderListing::join(avd, name + QStringLiteral(".avd"));
        // Only the device's own folder, named after it, is ever offered.
        if (QFileInfo(folder).fileName() != name + QStringLiteral(".avd") || !isFolder(folder))
            continue;
        const QStringList images = imageFolders(readIni(FolderListing::join(folder, QStringLiteral("config.ini"))));
        if (images.isEmpty())
            continue;
        // One installed image is enough to leave the device out, even when another it names is
        // missing.
        const bool installed = std::any_of(images.cbegin(), images.cend(),
                                           [&roots](const QString& sysdir) { return imageInstalled(sysdir, roots); });
        if (!installed)
            folders << folder;
    }
    return folders;
}

QString imageName(const QString& sysdir)
{
    // "system-images/android-34/google_apis/x86_64/"
    const QStringList parts = sysdir.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The example above gives "android-34", then level "34" and "Android API 34". A level that is
    // not a number, as in "android-Tiramisu", gives "Android Tiramisu". Without the leading
    // "system-images" folder the first part is taken, and an empty path gives an empty name.
    const QString platform = parts.size() >= 2 && parts.first() == QLatin1String("system-images") ? parts.at(1) : parts.value(0);
    if (platform.startsWith(QLatin1String("android-"))) {
        const QString level = platform.mid(8);
        bool number = false;
        level.toInt(&number);
        return number ? QStringLiteral("Android API ") + level : QStringLiteral("Android ") + level;
    }
    return platform;
}

QString label(const QString& deviceFolder)
{
    const QHash<QString, QString> config = readIni(FolderListing::join(deviceFolder, QStringLiteral("config.ini")));
    QString name = config.value(QStringLiteral("avd.ini.displayname"));
    if (name.isEmpty()) {
        // Without a display name the folder serves: "Pixel_7.avd" becomes "Pixel 7".
        name = QFileInfo(deviceFolder).fileName();
        if (name.endsWith(QLatin1String(".avd")))
            name.chop(4);
        name.replace(QLatin1Char('_'), QLatin1Char(' '));
    }
    const QStringList images = imageFolders(config);
    if (images.isEmpty())
        return name;
    // Dropping the 8 characters of "Android " leaves "API 34" to look for in the name. So "Pixel 7
    // API 34" stays as it is, while "Pixel 7" becomes "Pixel 7, Android API 34".
    const QString image = imageName(images.first());
    // Display names such as "Pixel 7 API 34" already say the level.
    if (image.isEmpty() || name.contains(image.mid(8)))
        return name;
    return name + QStringLiteral(", ") + image;
}

} // namespace sprylo::UnavailableSimulators
