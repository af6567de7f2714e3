#pragma once

#include "Storage/Breakdown/DiskBreakdown.h"
#include "Storage/Cleanup/AppOwnerIndex.h"

#include <QList>
#include <QWidget>

namespace sprylo {

class DiskItemRow;
class StandardButton;

// What a category's one button asks the Storage page to do.
enum class DiskCategoryAction { openApps, spryloNow, grantFullDiskAccess };

// The card under the disk map for the selected category: its title and size,
// at most one action, what it holds, a note where Full Disk Access matters,
// and its biggest items, each named the way a person knows it, with what
// removing it would cost and its share of the category.
class DiskCategoryDetail : public QWidget {
    Q_OBJECT
public:
    // `appOwners`: the installed applications a folder is traced to; absent: none.
    DiskCategoryDetail(const DiskBreakdown::Category& category, bool includesProtectedFolders,
                       std::function<AppOwnerIndex()> appOwners = {}, QWidget* parent = nullptr);

    StandardButton* actionButton() const { return m_action; }
    QString note() const;
    const QList<DiskItemRow*>& rows() const { return m_rows; }

Q_SIGNALS:
    void actionRequested(DiskCategoryAction action);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    DiskBreakdown::Kind m_kind;
    StandardButton* m_action = nullptr;
    QWidget* m_note = nullptr;
    QList<DiskItemRow*> m_rows;
};

// One of a category's biggest items.
class DiskItemRow : public QWidget {
    Q_OBJECT
public:
    DiskItemRow(const DiskBreakdown::Item& item, DiskBreakdown::Kind kind, double share,
                const std::function<AppOwnerIndex()>& appOwners = {}, QWidget* parent = nullptr);

    QString name() const;
    QString consequence() const;
    double share() const { return m_share; }
    class RevealButton* revealButton() const { return m_reveal; }
    class ImpactChip* chip() const { return m_chip; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double m_share;
    class TextLabel* m_name;
    class TextLabel* m_consequence;
    class ImpactChip* m_chip;
    class RevealButton* m_reveal;
};

} // namespace sprylo
