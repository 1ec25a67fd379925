/*
 * Marks widgets through a dynamic property, and reads that mark back before judging a widget by
 * width and input.
 */
#include "ui/keep_clear.h"

#include <QAbstractSlider>
#include <QWidget>

namespace ui {

namespace {

constexpr char kProperty[] = "bvKeepUncovered";

}  // namespace

void keepUncovered(QWidget* widget) {
    widget->setProperty(kProperty, true);
}

bool wantsUncovered(const QWidget* widget) {
    // Tested before the width, so a marked widget counts however wide it is.
    if (widget->property(kProperty).toBool()) return true;
    if (widget->width() > kWidestControl) return false;
    return (widget->focusPolicy() & Qt::TabFocus) || qobject_cast<const QAbstractSlider*>(widget);
}

}  // namespace ui
