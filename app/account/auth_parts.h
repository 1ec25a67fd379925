#pragma once

#include "mascot/cat_talk.h"
#include "ui/elided_label.h"

#include <QJsonValue>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

// Parts shared by the sign-in sheet and the sign-in pages.
namespace authparts {

// The text of a caught failure: an ApiError's message, else the exception's own text.
QString errorText(const std::exception& e);
// An answer that can sign in: a map with a non-empty text "token" and, when present, a
// map "user". Anything else must not reach Api::setAuth, which would sign out.
bool usableAuth(const QJsonValue& answer);
inline const QString kIncompleteAuth = QStringLiteral("登录信息不完整，请重新登录");

// Whether a failed QR status poll is the backend saying the user has not confirmed yet:
// its failures then carry the word "pending".
bool notConfirmedYet(const std::exception& e);

// A text that acts as a link; it takes its own taps.
class LinkText : public ElidedLabel {
public:
    LinkText(QString text, double px, int weight, std::function<void()> onTap);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> _onTap;
};

}  // namespace authparts
