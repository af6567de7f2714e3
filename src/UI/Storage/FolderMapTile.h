#pragma once

#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"

#include <QFont>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QPainter;

namespace sprylo {

// One tile of a folder map, as the map paints it: a rounded rectangle tinted
// by the kind of data it holds, with the entry's title, its size and, where
// there is room, how much of it can be cleared and its real name. A folder's
// tile (and the rest tile, where its map lets it) is clickable; a file's is not.
class FolderMapTile {
public:
    FolderMapTile() = delete;

    enum class Action { none, openFolder, openRest };

    struct Info {
        QString title;
        std::optional<QString> realName; // "~/name" when the title is not the name on disk
        QString size;
        std::optional<QString> clearable; // "… can be cleared"
        ColorRole color;
        bool isNeutral = true;
        Action action = Action::none;
        QUrl url; // the folder a click opens
        QString accessibilityLabel;
        QString accessibilityHint;
        QString help;
    };

    // Which lines fit a tile drawn at a size.
    struct Lines {
        int titleLines = 0; // 0: nothing is drawn
        bool size = false;
        bool clearable = false;
        bool realName = false;
        bool operator==(const Lines&) const = default;
    };
    static Lines lines(const Info& info, const QSizeF& drawn);
    // A label in at most `maxLines` lines of `width`, broken only between
    // words; the last line, or a word wider than the width, ends in "…".
    static QStringList labelLines(const QString& text, const QFont& font, double width, int maxLines);

    // The fill's opacity: stronger while the pointer is over a tile that acts.
    static double fillOpacity(const Info& info, bool highlighted);
    static QPainterPath shape(const QRectF& bounds);
    // Paints the tile into `bounds`; `highlighted` is the hover of a tile
    // that acts, `focused` its keyboard focus.
    static void paint(QPainter& painter, const QRectF& bounds, const Info& info, bool highlighted, bool focused,
                      Appearance appearance);
};

} // namespace sprylo
