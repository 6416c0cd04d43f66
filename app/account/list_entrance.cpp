/*
 * Gives each row its own time window within one shared run and eases the progress inside it.
 */
#include "account/list_entrance.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>

namespace corvalin::account {

double staggeredRowValue(int index, double progress) {
    static const QEasingCurve curve = [] {
        QEasingCurve easeOutCubic(QEasingCurve::BezierSpline);
        easeOutCubic.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0),
                                           QPointF(1, 1));
        return easeOutCubic;
    }();
    // Row 3 runs from 0.24 to 0.54, so progress 0.39 is its halfway point. Row 12 is capped at 0.9
    // to 1.0; the cap keeps the divisor below above zero.
    const double start = std::clamp(index * 0.08, 0.0, 0.9);
    const double end = std::clamp(start + 0.3, start, 1.0);
    if (progress <= start)
        return 0.0;
    if (progress >= end)
        return 1.0;
    return curve.valueForProgress((progress - start) / (end - start));
}

} // namespace corvalin::account
