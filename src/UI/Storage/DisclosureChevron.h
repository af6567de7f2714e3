#pragma once

#include "UI/Components/Widgets/SymbolView.h"

namespace sprylo {

// The small arrow at the end of an expandable row: it points right while the
// row is closed and down while it is open. It has no motion of its own; a
// row that animates its opening turns it through setRotation().
class DisclosureChevron : public SymbolView {
    Q_OBJECT
public:
    explicit DisclosureChevron(bool isExpanded = false, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

private:
    bool m_expanded = false;
};

} // namespace sprylo
