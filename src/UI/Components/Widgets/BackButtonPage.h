#pragma once

#include <QWidget>

namespace sprylo {

class PageBackButton;

// A full-window page opened over a section: a back button to that section
// above the page's one view, in a column at most 640 points wide, scrolled
// as a whole on the page colour. Return (and the keypad's Enter) press the
// view's default button wherever the focus is on the page; Escape is the
// back button's own.
//
// A page that manages its visit hears when it comes on screen and when it
// goes away, so an engine can keep a run and an unseen result over a visit
// elsewhere. Minimising the window hides and shows the page spontaneously:
// that neither ends nor begins a visit.
class BackButtonPage : public QWidget {
    Q_OBJECT
public:
    PageBackButton* backButton() const { return m_back; }

Q_SIGNALS:
    void closeRequested();

protected:
    BackButtonPage(const QString& returnTitle, bool managesVisit, QWidget* parent);

    // The widget the view is made in, then handed to setView.
    QWidget* column() const { return m_column; }
    void setView(QWidget* view);

    bool isVisiting() const { return m_visiting; }
    // Ends a visit under way. A subclass calls it from its destructor: by the
    // time this class's own runs, visitEnds no longer reaches the subclass.
    void endVisit();

    virtual void visitBegins() = 0;
    virtual void visitEnds() = 0;
    virtual void pressDefault() = 0;

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_managesVisit;
    bool m_visiting = false;
    QWidget* m_column;
    PageBackButton* m_back;
};

} // namespace sprylo
