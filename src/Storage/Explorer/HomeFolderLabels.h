#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace sprylo {

// The title, short path and colour group of an entry of the home folder, as
// the folder map and the folder explorer's rows show it.
namespace HomeFolderLabels {

enum class Kind { yourFiles, developer, caches, appData };

struct Label {
    QString title;
    std::optional<QString> path; // "~/" and the entry's name, for known entries and hidden folders
    std::optional<Kind> kind;    // none for a file outside the table
    bool operator==(const Label&) const = default;
};

Label label(const QString& name, bool isFolder);
// The label of an entry shown among the home folder's: the home Trash, which
// lies in the data folder, is the Trash; any other entry goes by its name.
Label label(const QUrl& url, const QString& name, bool isFolder);

} // namespace HomeFolderLabels
} // namespace sprylo
