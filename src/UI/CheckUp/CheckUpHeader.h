#pragma once

#include "CheckUp/CheckUpScope.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace sprylo {

class InfoButton;
class SymbolView;
class TextLabel;

// The title block of every check-up screen: the scope's symbol and title,
// an information button when there is something to explain, and a line
// under the title when one is given.
class CheckUpHeader : public QWidget {
    Q_OBJECT
public:
    CheckUpHeader(CheckUpScope scope, const std::optional<QString>& subtitle, const std::optional<QString>& info,
                  QWidget* parent = nullptr);

    static QString title(CheckUpScope scope);
    static QString symbolName(CheckUpScope scope);
    // What the information button is about ("About the Check-up").
    static QString subject(CheckUpScope scope);

    SymbolView* symbol() const { return m_symbol; }
    TextLabel* titleLabel() const { return m_title; }
    InfoButton* infoButton() const { return m_info; }
    TextLabel* subtitleLabel() const { return m_subtitle; }

private:
    SymbolView* m_symbol;
    TextLabel* m_title;
    InfoButton* m_info = nullptr;
    TextLabel* m_subtitle = nullptr;
};

} // namespace sprylo
