#pragma once

#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

// Placeholder until the legal pages are built: pushes a marked page titled "用户协议"
// (terms) or "隐私政策" on the navigator of `context`.
QCoro::Task<QVariant> openLegal(QWidget* context, bool terms);
