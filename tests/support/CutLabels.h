#pragma once

#include "UI/Components/Widgets/TextLabel.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QLabel>
#include <QScrollBar>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <cmath>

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

// Every label shown under `root` whose text does not fit across it: ended in
// "…", or running past its edge (a word too long for a wrapping label).
inline QStringList narrowLabels(const QWidget* root)
{
    QStringList cut;
    const auto labels = root->findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        if (!label->isVisibleTo(root) || label->text().trimmed().isEmpty() || label->width() <= 0)
            continue;
        const int width = label->contentsRect().width();
        bool whole = true;
        if (auto* text = qobject_cast<const TextLabel*>(label)) {
            whole = text->showsWholeText();
        } else if (label->wordWrap()) {
            whole = label->QLabel::minimumSizeHint().width() <= label->width() + 1;
        } else if (label->textFormat() == Qt::RichText
                   || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
            QTextDocument document;
            document.setDefaultFont(label->font());
            document.setDocumentMargin(0);
            document.setHtml(label->text());
            whole = std::ceil(document.idealWidth()) <= width + 1;
        } else {
            whole = std::ceil(QFontMetricsF(label->font()).horizontalAdvance(label->text())) <= width + 1;
        }
        if (!whole)
            cut << QStringLiteral("\"%1\": %2 px wide, too narrow for its text").arg(label->text().left(60)).arg(label->width());
    }
    return cut;
}

// Every scroll area shown under `root` (and `root` itself) that scrolls
// sideways or hides what lies past its right-hand edge.
inline QStringList sidewaysScrollers(const QWidget* root)
{
    QStringList found;
    QList<const QAbstractScrollArea*> areas;
    if (auto* self = qobject_cast<const QAbstractScrollArea*>(root))
        areas << self;
    for (const QAbstractScrollArea* area : root->findChildren<QAbstractScrollArea*>())
        areas << area;
    for (const QAbstractScrollArea* area : areas) {
        if (!area->isVisibleTo(root) && area != root)
            continue;
        int beyond = area->horizontalScrollBar()->maximum();
        for (const QWidget* child : area->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(area))
                beyond = std::max(beyond, child->geometry().right() + 1 - area->viewport()->width());
        if (beyond > 1)
            found << QStringLiteral("%1 \"%2\" needs %3 px more width")
                         .arg(QLatin1String(area->metaObject()->className()), area->accessibleName())
                         .arg(beyond);
    }
    return found;
}

} // namespace sprylo::test
