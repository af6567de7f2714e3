#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sprylo::test {

// The trash-cli tools as outside judges of what landed in the Trash. They
// read HOME and XDG_DATA_HOME from the environment, so a TestHome confines them.
namespace TrashCli {

bool available();
// The original paths trash-list reports below `root`, sorted. trash-list also
// reads the Trash of every mounted file system, where other tests running at
// the same time may leave items, so only paths below the test's own folders count.
QStringList listedPaths(const QString& root);
// What trash-list complains about ("Parse Error: …") for records below `root`.
QStringList complaints(const QString& root);
// Puts `path` in the Trash as another program does, with trash-put: the
// Trash of its file system (the home Trash, or the disk's .Trash-$uid).
bool put(const QString& path);
// Runs trash-restore in `folder` and answers its question with item 0.
bool restoreFirstIn(const QString& folder);

} // namespace TrashCli
} // namespace sprylo::test
