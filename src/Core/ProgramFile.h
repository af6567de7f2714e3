#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <optional>

namespace sprylo {

// One of the program's own JSON files in its data folder.
//
// A file that cannot be read or parsed counts as empty history, but it is
// never destroyed: the first save after such a load moves it aside as
// "<name>.unreadable-<date>" before the new contents are written. Each such
// file is said once in the program's log (until it is written again), as the
// settings say theirs.
class ProgramFile {
public:
    enum class LoadState { Missing, Loaded, Unreadable };

    // fileName inside the program's folder ("impact.json"); an absolute path is used as is.
    explicit ProgramFile(QString fileName);

    QString path() const { return m_path; }
    LoadState lastLoadState() const { return m_state; }

    // The raw contents; absent when missing or unreadable (the state says which).
    std::optional<QByteArray> loadBytes();
    // Parsed JSON; absent when missing, unreadable or not valid JSON.
    std::optional<QJsonDocument> loadJson();

    // A caller that found well-formed JSON of the wrong shape marks the file
    // unreadable, so the next save keeps the old contents aside.
    void markUnreadable();

    // Atomic write (temporary file + rename); creates the folder (0700).
    // Returns false when nothing could be written.
    bool save(const QByteArray& contents);
    bool saveJson(const QJsonDocument& document, QJsonDocument::JsonFormat format = QJsonDocument::Compact);

    // Moves an unreadable file aside (said once, as at a load); returns the
    // new path or empty.
    static QString setAside(const QString& path);

private:
    QString m_path;
    LoadState m_state = LoadState::Missing;
};

// Writes bytes atomically to a path, creating the parent folder. A failed
// write leaves the old file whole and is logged (once until it works again).
bool writeFileAtomically(const QString& path, const QByteArray& contents);

} // namespace sprylo
