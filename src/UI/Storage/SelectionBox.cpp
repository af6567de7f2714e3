/*
 * Draws the tick box of a file row from three inputs: how many of its files are ticked, how far a
 * move has come with them, and whether the row is held. The functions keep no state. paint()
 * settles the moving and moved cases itself and leaves symbolName() and opacity() to the remaining
 * ones.
 */
#include "UI/Storage/SelectionBox.h"

#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Symbol.h"

#include <QPainter>

namespace sprylo::SelectionBox {

namespace {
constexpr double symbolSize = 15;
constexpr double spinnerSide = 13;
} // namespace

QString symbolName(State state, std::optional<TrashRunController::Status> status)
{
    if (status == TrashRunController::Status::moving || status == TrashRunController::Status::moved)
        return {};
    switch (state) {
    case State::none: return QStringLiteral("square");
    case State::some: return QStringLiteral("minus.square.fill");
    case State::all: return QStringLiteral("checkmark.square.fill");
    }
    return {};
}

bool takesClicks(std::optional<TrashRunController::Status> status, bool held)
{
    // Even a finished move blocks the click: only files without a status can be ticked.
    return !held && !status;
}

double opacity(std::optional<TrashRunController::Status> status, bool held)
{
    // Held wins over waiting: a box that is both is drawn at 0.35.
    if (held)
        return 0.35;
    return status == TrashRunController::Status::waiting ? 0.5 : 1.0;
}

void paint(QPainter& p, const QRectF& box, State state, std::optional<TrashRunController::Status> status, bool held, Appearance a,
           int spinnerStep)
{
    const QPointF c = box.center();
    if (status == TrashRunController::Status::moving) {
        ActivitySpinner::paint(p, QRectF(c.x() - spinnerSide / 2, c.y() - spinnerSide / 2, spinnerSide, spinnerSide), spinnerStep,
                               SystemColor::secondary(a));
        return;
    }
    const double s = Symbol::boxSide(symbolSize);
    const QRectF symbol(c.x() - s / 2, c.y() - s / 2, s, s);
    p.save();
    if (status == TrashRunController::Status::moved) {
        Symbol::paint(p, symbol, QStringLiteral("checkmark.circle.fill"), Palette::normal.resolve(a));
    } else {
        // The fade multiplies what the painter already has: a waiting box in a row painted at 0.5
        // comes out at 0.25.
        p.setOpacity(p.opacity() * opacity(status, held));
        const QColor color = state == State::none ? SystemColor::secondary(a) : Palette::accentText.resolve(a);
        Symbol::paint(p, symbol, symbolName(state, status), color);
    }
    p.restore();
}

} // namespace sprylo::SelectionBox
