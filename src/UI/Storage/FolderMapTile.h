#pragma once

#include "UI/Components/HoverButton.h"
#include "UI/Components/TextLabel.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace sprylo {

// One tile of a folder map: a rounded rectangle tinted by the kind of data it
// holds, with the entry's title, its size and, where there is room, how much
// of it can be cleared and its real name. A folder's tile (and the rest tile,
// where its map lets it) is clickable; a file's is not.
class FolderMapTile : public HoverButton {
    Q_OBJECT
public:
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

    explicit FolderMapTile(Info info, bool hiddenFromAccessibility, QWidget* parent = nullptr);

    const Info& info() const { return m_info; }
    void setInfo(Info info, bool hiddenFromAccessibility);
    bool isHighlighted() const { return isHovering() && m_info.action != Action::none; }
    // The fill's opacity as drawn now.
    double fillOpacity() const;

    QSize sizeHint() const override { return size(); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    Info m_info;
    class PointingHandCursor* m_cursor = nullptr;
};

} // namespace sprylo
