#include "UI/DesignSystem/MessageBoxAlertPresenter.h"

#include "UI/DesignSystem/ControlPalette.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace sprylo {

int MessageBoxAlertPresenter::run(const Alert& alert)
{
    QMessageBox box(QApplication::activeWindow());
    ControlPalette::apply(&box);
    // The texts are plain: a name in them that looks like markup ("<b>x</b>",
    // "&lt;") shows as it is written, never as what the markup would draw.
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    switch (alert.style) {
    case Alert::Style::informational: box.setIcon(QMessageBox::Information); break;
    case Alert::Style::warning: box.setIcon(QMessageBox::Warning); break;
    case Alert::Style::critical: box.setIcon(QMessageBox::Critical); break;
    }
    QList<QPushButton*> buttons;
    for (const QString& title : alert.buttons) {
        const bool cancel = title == QLatin1String("Cancel");
        QPushButton* b = box.addButton(title, cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        if (cancel)
            box.setEscapeButton(b);
        buttons.append(b);
    }
    if (alert.destructiveButton >= 0 && alert.destructiveButton < buttons.size()) {
        QPushButton* dangerous = buttons.at(alert.destructiveButton);
        dangerous->setAutoDefault(false);
        dangerous->setProperty("destructive", true);
    }
    if (alert.defaultButton >= 0 && alert.defaultButton < buttons.size())
        box.setDefaultButton(buttons.at(alert.defaultButton));
    // The question opens with the focus on the safe answer: Return and Space
    // press the button the focus shows on, so nothing moves or goes without
    // the user first taking the focus to it.
    if (QAbstractButton* cancel = box.escapeButton())
        cancel->setFocus(Qt::OtherFocusReason);
    // The program usually has no window in front: come forward for the question.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    return static_cast<int>(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}

} // namespace sprylo
