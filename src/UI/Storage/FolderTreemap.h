#pragma once

#include "Storage/Explorer/FolderExplorer.h"
#include "UI/Storage/FolderMapLayout.h"
#include "UI/Storage/FolderMapTile.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <cstdint>

class QVariantAnimation;

namespace sprylo {

// The one drawing of a folder's contents by size: its entries as rounded
// tiles planned by the folder-map layout, each tinted by the kind of data it
// holds; a folder's tile opens the folder. The folder map card shows the home
// folder with it, the explorer page the folder it shows.
//
// The map paints its tiles itself from the plan. The pointer highlights the
// tile under it, a click opens it; the keyboard walks the tiles that open
// with the arrows and opens one with Return or Space; a screen reader sees
// each tile as a button of its own.
class FolderTreemap : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool isHomeFolder = false; // titles, detail lines and kinds of the home folder's entries
        QString scope;             // the whole, in the share text: "your home folder", "this folder"
        QString openHint;          // the spoken hint of a tile that opens something
        bool hiddenFromAccessibility = false;
        QMap<QString, uint64_t> clearable; // clearable cache bytes by standardised top-folder path
        bool restOpens = false;            // the rest tile opens the list of all entries
    };

    // One tile as planned and described; `rect` is where it is drawn once
    // any movement has settled.
    struct Tile {
        QString id; // "rest" or the entry's path
        QRect rect;
        FolderMapTile::Info info;
    };

    explicit FolderTreemap(Options options, QWidget* parent = nullptr);

    void setItems(const QList<FolderExplorer::Item>& items);
    const QList<FolderExplorer::Item>& items() const { return m_items; }
    void setOptions(Options options);
    const Options& options() const { return m_options; }

    // The tiles, in plan order.
    const QList<Tile>& tiles() const { return m_tiles; }
    // The tile under a point, or -1.
    int tileAt(const QPoint& point) const;
    // The tile under the pointer and the one the keyboard is on, or -1.
    int hoveredTile() const;
    int focusedTile() const;
    // Does what a click on the tile does.
    void activate(int tile);

    // What one planned tile says and does.
    static FolderMapTile::Info info(const FolderMapLayout::Tile& tile, const QList<FolderExplorer::Item>& items,
                                    const Options& options);
    // The same, where the sizes of all the entries are known added up (`total`).
    static FolderMapTile::Info info(const FolderMapLayout::Tile& tile, uint64_t total, const Options& options);
    // "less than 1 percent", "1 percent", …
    static QString shareText(uint64_t bytes, uint64_t total);

Q_SIGNALS:
    void openRequested(const QUrl& folder);
    void openRestRequested();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void relayout(bool animated);
    QRect drawnRect(int tile) const;
    int indexOf(const QString& id) const;
    void setHovered(const QString& id);
    // The nearest tile that acts from the focused one in a direction, or -1.
    int neighbour(int from, int dx, int dy) const;

    Options m_options;
    QList<FolderExplorer::Item> m_items;
    QList<Tile> m_tiles;
    QHash<QString, QRect> m_from; // where the tiles stood when the last change began
    double m_progress = 1;        // of the movement from m_from to the tiles' rects
    QPointer<QVariantAnimation> m_animation;
    QString m_hovered;
    QString m_focused;
    QString m_pressed;
};

} // namespace sprylo
