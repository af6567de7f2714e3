#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace sprylo {

// Android's emulator keeps each virtual device in <avd>/<name>.avd with a
// <name>.ini beside it; the device's config.ini names its system image
// (image.sysdir.1) below the SDK. A device whose image is installed under no
// SDK can never start again: its folder is offered. Any doubt (no SDK to look
// in, a device that names no image, a folder that is not the device's own)
// offers nothing. Stateless; any thread.
namespace UnavailableSimulators {

// Where the virtual devices are: $ANDROID_AVD_HOME, else the avd folder of
// $ANDROID_EMULATOR_HOME, $ANDROID_USER_HOME or $ANDROID_SDK_HOME/.android,
// else ~/.android/avd.
QString avdHome(const QString& home, const QProcessEnvironment& environment);
// The SDK folders that exist: $ANDROID_HOME, $ANDROID_SDK_ROOT, ~/Android/Sdk.
QStringList sdkRoots(const QString& home, const QProcessEnvironment& environment);

// The folders of the devices whose system image is gone.
QStringList deviceFolders(const QString& home, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The device's name as the emulator shows it, and its system image.
QString label(const QString& deviceFolder);
// "android-34" reads "Android API 34"; another name reads as it stands.
QString imageName(const QString& sysdir);

} // namespace UnavailableSimulators
} // namespace sprylo
