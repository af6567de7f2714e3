#pragma once

#include "Storage/Breakdown/AITools.h"
#include "Storage/Cleanup/ToolCleanups.h"

#include <QList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace sprylo {

class StandardButton;
class AIToolsCard;
class Disclosure;
class RowButton;
class Settings;
class TextLabel;

// Developer tools' own cleanup commands with what each would free. The
// commands delete outright, so Sprylo never runs them: each is shown and can
// be copied.
class ToolCleanupsCard : public QWidget {
    Q_OBJECT
public:
    explicit ToolCleanupsCard(const QList<ToolCleanup>& cleanups, QWidget* parent = nullptr);

    QList<StandardButton*> copyButtons() const { return m_copyButtons; }
    // The cleanup whose command was copied last.
    std::optional<QString> copied() const { return m_copied; }

private:
    void copy(const ToolCleanup& cleanup);

    QList<ToolCleanup> m_cleanups;
    QList<StandardButton*> m_copyButtons;
    std::optional<QString> m_copied;
};

// The collapsible "For developers" part of the Clean up tab: the tools'
// cleanup commands and the AI tools' data. Whether it is open is kept in the
// settings across launches.
class ForDevelopersSection : public QWidget {
    Q_OBJECT
public:
    // `appOwners`: the installed applications the AI tools' icons are found through; absent: none.
    ForDevelopersSection(const QList<ToolCleanup>& cleanups, const QList<AIToolUsage>& aiTools, Settings& settings,
                         std::function<AppOwnerIndex()> appOwners = {}, QWidget* parent = nullptr);

    void setLists(const QList<ToolCleanup>& cleanups, const QList<AIToolUsage>& aiTools);

    // "Cleanup commands for Homebrew and Docker and AI tools", empty with both lists empty.
    static QString summary(const QList<ToolCleanup>& cleanups, const QList<AIToolUsage>& aiTools);

    bool isExpanded() const { return m_expanded; }
    void toggle();
    RowButton* header() const { return m_header; }
    ToolCleanupsCard* cleanupsCard() const { return m_cleanupsCard; }
    AIToolsCard* aiToolsCard() const { return m_aiCard; }

private:
    void rebuildCards();

    QList<ToolCleanup> m_cleanups;
    QList<AIToolUsage> m_aiTools;
    Settings& m_settings;
    std::function<AppOwnerIndex()> m_appOwners;
    bool m_expanded;
    RowButton* m_header;
    TextLabel* m_summary;
    QWidget* m_cards;
    QVBoxLayout* m_cardsLayout;
    Disclosure* m_disclosure;
    ToolCleanupsCard* m_cleanupsCard = nullptr;
    AIToolsCard* m_aiCard = nullptr;
};

} // namespace sprylo
