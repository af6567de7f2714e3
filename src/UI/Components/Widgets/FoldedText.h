#pragma once

#include <QWidget>

namespace sprylo {

class InkLinkButton;
class TextLabel;

// A one-line reason that is always shown, with a "Read why" link that unfolds
// the full explanation beneath it.
class FoldedText : public QWidget {
    Q_OBJECT
public:
    FoldedText(const QString& text, const QString& summary, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void toggle();
    InkLinkButton* linkButton() const { return m_link; }
    TextLabel* fullText() const { return m_full; }

private:
    bool m_expanded = false;
    InkLinkButton* m_link;
    TextLabel* m_full;
};

} // namespace sprylo
