#pragma once

#include "UI/Components/Widgets/TextLabel.h"

#include <QWidget>

namespace sprylo {

class SymbolView;

// The placeholder a list shows when it has nothing to show: a large symbol, a
// title and a centred message.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString& symbolName, const QString& title, const QString& message, ColorRole tint,
                   QWidget* parent = nullptr);
    EmptyStateView(const QString& symbolName, const QString& title, const QString& message, const PaletteColor& tint,
                   QWidget* parent = nullptr);

    SymbolView* symbol() const { return m_symbol; }
    TextLabel* titleLabel() const { return m_title; }
    TextLabel* messageLabel() const { return m_message; }

private:
    SymbolView* m_symbol;
    TextLabel* m_title;
    TextLabel* m_message;
};

} // namespace sprylo
