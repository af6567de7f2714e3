#pragma once

#include "Storage/Explorer/FolderExplorer.h"
#include "Storage/Explorer/HomeFolderLabels.h"

#include <QList>
#include <QWidget>

namespace sprylo {

// The colour chips of the kinds of data a home-folder map shows, in a fixed
// order, each kind once; entries without a kind, and unmeasured or empty
// ones, add nothing. Decoration only: the tiles speak for themselves.
class FolderKindLegend : public QWidget {
    Q_OBJECT
public:
    explicit FolderKindLegend(const QList<FolderExplorer::Item>& items, QWidget* parent = nullptr);

    void setItems(const QList<FolderExplorer::Item>& items);
    const QList<HomeFolderLabels::Kind>& kinds() const { return m_kinds; }

    static QList<HomeFolderLabels::Kind> kinds(const QList<FolderExplorer::Item>& items);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<HomeFolderLabels::Kind> m_kinds;
};

} // namespace sprylo
