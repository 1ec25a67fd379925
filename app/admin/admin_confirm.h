#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace admin {

struct ConfirmTexts {
    QString title;
    QString text;
    QString yes;  // the action that goes ahead
    QString no;   // the one that stays
};

// A small question over the screen of `context`: true only when `yes` was chosen.
QCoro::Task<bool> confirm(QWidget* context, ConfirmTexts texts);

}  // namespace admin
