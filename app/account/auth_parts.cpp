/*
 * Turns sign-in failures and answers into text and yes-or-no decisions, and supplies a one-line
 * text that can be tapped. notConfirmedYet searches the result of errorText, so it judges the same
 * words a caller would show.
 */
#include "account/auth_parts.h"

#include "core/api_error.h"
#include "core/theme.h"

#include <QJsonObject>
#include <QMouseEvent>

namespace authparts {

namespace {
constexpr QRgb kLinkBlue = C::kBlue;
}

QString errorText(const std::exception& e) {
    if (const auto* api = dynamic_cast<const ApiError*>(&e)) return api->message;
    return QString::fromUtf8(e.what());
}

bool usableAuth(const QJsonValue& answer) {
    if (!answer.isObject()) return false;
    const QJsonObject record = answer.toObject();
    const QJsonValue token = record.value(QLatin1String("token"));
    const QJsonValue user = record.value(QLatin1String("user"));
    // A token of another type, such as a number, fails just as an empty one does. A string or
    // array as the user rejects the whole answer.
    return token.isString() && !token.toString().isEmpty() &&
           (user.isUndefined() || user.isNull() || user.isObject());
}

bool notConfirmedYet(const std::exception& e) {
    return errorText(e).contains(QLatin1String("pending"));
}

LinkText::LinkText(QString text, double px, int weight, std::function<void()> onTap)
    : ElidedLabel(std::move(text)), _onTap(std::move(onTap)) {
    setFontPx(px, weight);
    setColor(ColorRef::rgba(kLinkBlue));
    setMaxLines(1);
    setCursor(Qt::PointingHandCursor);
}

void LinkText::mousePressEvent(QMouseEvent* event) {
    // Accepting the press brings the matching release to this widget, even when the pointer has
    // left it.
    event->accept();
}

void LinkText::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
        const auto onTap = _onTap;  // the action may delete this text
        onTap();
    }
}

}  // namespace authparts
