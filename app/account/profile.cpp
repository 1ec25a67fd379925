/*
 * Shows one form for nickname and biography and one for the password, each with its own button,
 * busy flag and coroutine, so the two can run at the same time. Both coroutines post to the same
 * path and differ in the body they send. They first store the answer in Api and touch the widgets
 * afterwards, since the page may have been closed while they waited. Failures end in a toast with
 * the typed text left in place.
 */
#include "account/profile.h"

#include "account/auth_parts.h"
#include "core/api.h"
#include "core/json.h"
#include "core/theme.h"
#include "ui/fields.h"
#include "ui/navigator.h"
#include "ui/page_scroll.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr QRgb kSaveFill = 0xFF0B6BD8;
constexpr QRgb kPasswordMark = 0xFFFF6B5B;
const QString kBadAnswer = QStringLiteral("服务器的回答有误，请稍后再试");
const QString kSignInAgain = QStringLiteral("密码已修改，请用新密码重新登录");

}  // namespace

ProfilePage::ProfilePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("profilePage"));
    // Without a signed-in user an empty object stands in, so the reads below need no check of
    // their own.
    const QJsonObject user = Api::I().user().value_or(QJsonObject());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new TopBar({.title = QStringLiteral("编辑资料"), .actions = {}, .back = true}));
    auto* scroll = new PageScroll(720);
    scroll->setObjectName(QStringLiteral("profileScroll"));
    outer->addWidget(scroll, 1);
    QVBoxLayout* form = scroll->column();
    form->setContentsMargins(16, 4, 16, 0);

    _n = new Field(
        {.label = QStringLiteral("昵称"), .text = json::str(user, QStringLiteral("name")), .maxLength = 30});
    _n->setObjectName(QStringLiteral("profileNickname"));
    form->addWidget(_n);
    _b = new Field({.label = QStringLiteral("个人简介"),
                    .text = json::str(user, QStringLiteral("bio")),
                    .minLines = 3,
                    .maxLines = 5,
                    .maxLength = 200});
    _b->setObjectName(QStringLiteral("profileBio"));
    form->addWidget(_b);
    auto* note = ui::label(QStringLiteral("头像使用 Gravatar，和邮箱 ") +
                               json::str(user, QStringLiteral("email")) + QStringLiteral(" 绑定"),
                           12, 400, &C::ink3, 2);
    note->setObjectName(QStringLiteral("profileNote"));
    form->addWidget(note);
    form->addSpacing(16);
    // The handler starts the coroutine and drops its task, so failures are reported inside
    // _save().
    _saveBtn = new PillBtn({.label = QStringLiteral("保存"),
                            .color = ColorRef::rgba(kSaveFill),
                            .textColor = QColor(Qt::white),
                            .onTap = [this] { _save(); },
                            .height = 48});
    _saveBtn->setObjectName(QStringLiteral("profileSave"));
    form->addWidget(_saveBtn);
    form->addSpacing(26);

    form->addWidget(
        new SecHead({.title = QStringLiteral("修改密码"), .color = ColorRef::rgba(kPasswordMark)}));
    form->addSpacing(8);
    _old = new Field(
        {.label = QStringLiteral("原密码"), .obscure = true, .autofillHints = {QStringLiteral("password")}});
    _old->setObjectName(QStringLiteral("profileOldPassword"));
    form->addWidget(_old);
    _new = new Field({.label = QStringLiteral("新密码"),
                      .helper = QStringLiteral("至少 8 位，修改后其他设备会退出登录"),
                      .obscure = true,
                      .autofillHints = {QStringLiteral("newPassword")}});
    _new->setObjectName(QStringLiteral("profileNewPassword"));
    form->addWidget(_new);
    form->addSpacing(10);
    _passwordBtn = new PillBtn({.label = QStringLiteral("修改密码"),
                                .color = &C::paper,
                                .textColor = &C::ink,
                                .onTap = [this] { _changePassword(); },
                                .height = 46});
    _passwordBtn->setObjectName(QStringLiteral("profilePasswordButton"));
    form->addWidget(_passwordBtn);
    form->addSpacing(60);
    form->addStretch(1);

    // Enter sends the form it is typed in.
    connect(_n->lineEdit(), &QLineEdit::returnPressed, this, [this] { _save(); });
    // The old password is just half of that form, so Enter moves on to the new one and sends
    // nothing.
    connect(_old->lineEdit(), &QLineEdit::returnPressed, this, [this] { _new->lineEdit()->setFocus(); });
    connect(_new->lineEdit(), &QLineEdit::returnPressed, this, [this] { _changePassword(); });
}

void ProfilePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

// The button is not disabled while busy. What stops a second request is _saving, tested at the
// start of _save(), so each path that leaves the page open has to reset it.
void ProfilePage::setSaving(bool busy) {
    _saving = busy;
    _saveBtn->setLabel(busy ? QStringLiteral("保存中…") : QStringLiteral("保存"));
}

void ProfilePage::setChanging(bool busy) {
    _changing = busy;
    _passwordBtn->setLabel(busy ? QStringLiteral("修改中…") : QStringLiteral("修改密码"));
}

void ProfilePage::leave(QString text) {
    // The navigator outlives this page, so the message stays after it closes.
    Navigator* nav = Navigator::of(this);
    // The toast comes before the removal, which is the last thing done with the page. If the page
    // has left the stack in the meantime, there is nothing to remove.
    toast(nav ? static_cast<QWidget*>(nav) : this, std::move(text));
    if (nav && nav->pages().contains(this)) nav->remove(this);
}

QCoro::Task<> ProfilePage::_save() {
    if (_saving) co_return;
    // The user can close the page while a co_await is pending, so `self` is tested after the
    // awaits and before any member is used again.
    QPointer<ProfilePage> self(this);
    setSaving(true);
    const QJsonObject body{{QStringLiteral("nickname"), _n->text().trimmed()},
                           {QStringLiteral("bio"), _b->text().trimmed()}};
    QString failure;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> posted = Api::I().post(QStringLiteral("/me"), body);
        const QJsonValue answer = co_await std::move(posted);
        // Caught just below, so a malformed answer is reported like a failed request and never
        // reaches setUser().
        if (!answer.isObject()) throw ApiError(kBadAnswer);
        // Done before `self` is tested: the saved profile has to reach the session even when the
        // page is gone.
        QCoro::Task<> stored = Api::I().setUser(answer.toObject());
        co_await std::move(stored);
        if (!self) co_return;
        setSaving(false);
        leave(QStringLiteral("已保存"));
        co_return;
    } catch (const std::exception& e) {
        failure = authparts::errorText(e);
    }
    if (!self) co_return;
    setSaving(false);
    toast(this, failure);
}

QCoro::Task<> ProfilePage::_changePassword() {
    if (_changing) co_return;
    QPointer<ProfilePage> self(this);
    setChanging(true);
    // Passwords go out exactly as typed, unlike the nickname, because a blank can be part of one.
    const QJsonObject body{{QStringLiteral("old_password"), _old->text()},
                           {QStringLiteral("new_password"), _new->text()}};
    QString failure;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> posted = Api::I().post(QStringLiteral("/me"), body);
        const QJsonValue answer = co_await std::move(posted);
        if (!answer.isObject()) throw ApiError(kBadAnswer);
        // Two good outcomes: an answer with a usable sign-in replaces the current one and the page
        // stays open, an answer without one signs out locally and closes the page.
        if (!authparts::usableAuth(answer)) {
            // The old token is dead once the password changed; keeping it would fail later.
            QCoro::Task<> out = Api::I().setAuth(QJsonValue());
            co_await std::move(out);
            if (!self) co_return;
            setChanging(false);
            leave(kSignInAgain);
            co_return;
        }
        QJsonObject auth = answer.toObject();
        // An answer without the user keeps the one we know, so the name does not go blank.
        if (!auth.value(QLatin1String("user")).isObject())
            auth.insert(QStringLiteral("user"), Api::I().user().value_or(QJsonObject()));
        // Stored whether or not the page still exists, as the session goes on with the new
        // sign-in.
        QCoro::Task<> signedIn = Api::I().setAuth(auth);
        co_await std::move(signedIn);
        if (!self) co_return;
        setChanging(false);
        toast(this, QStringLiteral("密码已修改"));
        // Cleared on success alone; after a failure the user can correct what was typed.
        _old->setText(QString());
        _new->setText(QString());
        co_return;
    } catch (const std::exception& e) {
        failure = authparts::errorText(e);
    }
    if (!self) co_return;
    setChanging(false);
    toast(this, failure);
}
