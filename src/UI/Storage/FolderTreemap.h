#pragma once

#include "Storage/FolderExplorer.h"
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

    explicit FolderTreemap(Options options, QWidget* parent = nullptr);

    void setItems(const QList<FolderExplorer::Item>& items);
    const QList<FolderExplorer::Item>& items() const { return m_items; }
    void setOptions(Options options);
    const Options& options() const { return m_options; }

    // The tiles as drawn, in plan order.
    QList<FolderMapTile*> tiles() const;

    // What one planned tile says and does.
    static FolderMapTile::Info info(const FolderMapLayout::Tile& tile, const QList<FolderExplorer::Item>& items,
                                    const Options& options);
    // "less than 1 percent", "1 percent", …
    static QString shareText(uint64_t bytes, uint64_t total);

Q_SIGNALS:
    void openRequested(const QUrl& folder);
    void openRestRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout(bool animated);

    Options m_options;
    QList<FolderExplorer::Item> m_items;
    QList<QString> m_order; // tile ids in plan order
    QHash<QString, FolderMapTile*> m_tiles;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace sprylo
