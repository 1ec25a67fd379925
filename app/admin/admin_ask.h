#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace admin {

// What the one field of the prompt takes; none: a text of 2 to 5 lines.
enum class AskKind { Text, Number };

struct AskOptions {
    QString hint = {};
    QString init = {};
    std::optional<AskKind> type = std::nullopt;
};

// A one-field prompt over the screen of `context`: the confirmed text, trimmed (possibly
// empty), or none when the prompt was dismissed.
QCoro::Task<std::optional<QString>> ask(QWidget* context, QString title, AskOptions options = {});

}  // namespace admin
