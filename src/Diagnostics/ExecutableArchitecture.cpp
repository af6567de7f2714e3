/*
 * Tells which processors an application has code for by reading the ELF headers of its files.
 * Folder scans and the search beside an AppImage both go through machine(), so a file without a
 * runnable header counts for nothing. shipsCodeFor picks the method by how the application is
 * packaged: folder names for Flatpak, sibling files for an AppImage, a bounded scan otherwise.
 */
#include "Diagnostics/ExecutableArchitecture.h"

#include "Platform/ElfHeader.h"

#include <QDir>
#include <QFileInfo>

namespace sprylo::ExecutableArchitecture {

namespace {

// The part of an AppImage's name before its version or architecture
// ("Obsidian" of "Obsidian-1.5.3-arm64.AppImage"), lower-cased.
QString appImageStem(const QString& fileName)
{
    // A name that starts with a digit or sign gives an empty stem.
    qsizetype end = 0;
    while (end < fileName.size() && fileName.at(end).isLetter())
        ++end;
    return fileName.left(end).toLower();
}

} // namespace

std::optional<uint16_t> machine(const QString& path)
{
    const auto header = ElfHeader::read(path);
    if (!header || !header->isRunnable())
        return std::nullopt;
    return header->machine;
}

QSet<uint16_t> machinesIn(const QString& folder, int maxFiles)
{
    QSet<uint16_t> found;
    int read = 0;
    // Reads one folder's files and returns its subfolders only if asked to descend, which limits
    // the scan to one level down. The count of files read is shared by all calls and includes
    // files that turn out not to be programs.
    const auto look = [&](const QString& place, bool descend) {
        const QFileInfoList entries = QDir(place).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                                QDir::Name);
        QStringList below;
        for (const QFileInfo& entry : entries) {
            // Links are not followed, so what they point to adds no processor and uses up none of
            // the limit.
            if (entry.isSymLink())
                continue;
            if (entry.isDir()) {
                if (descend)
                    below << entry.filePath();
                continue;
            }
            if (read >= maxFiles)
                break;
            ++read;
            if (const auto m = machine(entry.filePath()))
                found.insert(*m);
        }
        return below;
    };
    for (const QString& sub : look(folder, true)) {
        if (read >= maxFiles)
            break;
        look(sub, false);
    }
    return found;
}

bool shipsCodeFor(const TranslatedApps::App& app, uint16_t wanted)
{
    if (!app.appFolder)
        return false;
    if (app.flatpak) {
        const QString arch = ElfHeader::flatpakArch(wanted);
        // An empty name would make the path the application's own folder, which exists, and so
        // answer true for an unknown processor.
        return !arch.isEmpty() && QFileInfo(*app.appFolder + QLatin1Char('/') + arch).isDir();
    }
    if (app.appImage) {
        const QString stem = appImageStem(QFileInfo(*app.appImage).fileName());
        // An empty stem would match each sibling whose name does not start with a letter.
        if (stem.isEmpty())
            return false;
        const QFileInfoList siblings = QDir(*app.appFolder).entryInfoList(QDir::Files, QDir::Name);
        // A sibling without a readable header yields an absent machine, which never equals the
        // wanted one.
        for (const QFileInfo& sibling : siblings)
            if (appImageStem(sibling.fileName()) == stem && machine(sibling.filePath()) == wanted)
                return true;
        return false;
    }
    return machinesIn(*app.appFolder).contains(wanted);
}

} // namespace sprylo::ExecutableArchitecture
