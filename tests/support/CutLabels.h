#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace sprylo::test {

// Every label shown under `root` that is shorter than its text needs at the
// width it was given (a wrapping label the height of its lines at that
// width, any other one line), described for a failure message.
inline QStringList cutLabels(const QWidget* root)
{
    QStringList cut;
    const auto labels = root->findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        if (!label->isVisibleTo(root) || label->text().trimmed().isEmpty() || label->width() <= 0)
            continue;
        const int needed = label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->minimumSizeHint().height();
        if (label->height() + 1 < needed)
            cut << QStringLiteral("\"%1\": %2 px high, its text needs %3 at %4 px wide")
                       .arg(label->text().left(60))
                       .arg(label->height())
                       .arg(needed)
                       .arg(label->width());
    }
    return cut;
}

} // namespace sprylo::test
