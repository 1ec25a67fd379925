// The login and registration pages.
#include "account/auth.h"

#include "account/auth_parts.h"
#include "core/api.h"
#include "core/json.h"
#include "core/theme.h"
#include "mascot/mascot.h"
#include "ui/card_parts.h"
#include "ui/elided_label.h"
#include "ui/fields.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr QRgb kMainFill = C::kBlue;

// The header card of both pages: the cat beside a title and a line.
QWidget* authHero(const QString& title, const QString& subtitle, CatMood mood) {
    auto* wrap = new QWidget;
    wrap->setObjectName(QStringLiteral("authHero"));
    auto* outer = new QVBoxLayout(wrap);
    outer->setContentsMargins(16, 4, 16, 22);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new CatStill(96, mood), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    // Together with the stretch below the texts, this centres them against the taller cat.
    texts->addStretch(1);
    auto* t = ui::label(title, 22, 900, &C::ink, 0);
    t->setObjectName(QStringLiteral("authHeroTitle"));
    texts->addWidget(t);
    texts->addSpacing(4);
    texts->addWidget(ui::label(subtitle, 13.5, 400, &C::ink2, 0, 1.45));
    texts->addStretch(1);
    row->addLayout(texts, 1);
    outer->addWidget(new Brutal({.child = content,
                                 .color = &C::blueSoft,
                                 .radius = 22,
                                 .depth = 4,
                                 .border = 2,
                                 .padding = QMarginsF(14, 14, 16, 14)}));
    return wrap;
}

// The greeting name: the answer's display name.
QString greetName(const QJsonValue& answer) {
    // An answer of {"user": {"name": "Ann"}} gives "Ann".
    return json::str(json::obj(answer.toObject(), QStringLiteral("user")), QStringLiteral("name"));
}

// Still on its navigator's stack, not leaving it.
Navigator* openOn(QWidget* page) {
    // A page can still exist as a widget after it has left the stack. Callers therefore ask here
    // before they toast or close, and null tells them to do neither.
    Navigator* nav = Navigator::of(page);
    return nav && nav->pages().contains(page) ? nav : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------- AuthPage

AuthPage::AuthPage(QString idleLabel, QString busyLabel, QWidget* parent)
    : QWidget(parent), _idle(std::move(idleLabel)), _busyLabel(std::move(busyLabel)) {}

// Comes first in a page's constructor: the page then adds its fields to the returned column and
// calls addButton() last. The title bar and hero sit in the scrolled content, so they move with
// the form.
QVBoxLayout* AuthPage::buildFrame(QWidget* hero) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport stays unfilled, so the background drawn in paintEvent() shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TopBar({.title = QString(), .actions = {}, .back = true}));
    column->addWidget(hero);
    auto* form = new QVBoxLayout;
    form->setContentsMargins(16, 0, 16, 0);
    form->setSpacing(0);
    column->addLayout(form);
    // Takes up the spare height, which keeps the form at the top of a tall window.
    column->addStretch(1);
    scroll->setWidget(body);
    // setWidget turns the content's background on; the page paints its own.
    body->setAutoFillBackground(false);
    outer->addWidget(scroll);
    return form;
}

void AuthPage::addButton(QVBoxLayout* form) {
    form->addSpacing(6);
    // Made without a tap handler; setBusy(false) below supplies it, so the button must exist
    // before that call.
    _button = new PillBtn(
        {.label = _idle, .color = ColorRef::rgba(kMainFill), .textColor = QColor(Qt::white), .height = 50});
    _button->setObjectName(QStringLiteral("authMain"));
    form->addWidget(_button);
    setBusy(false);
    // Enter in any one-line field sends the form, as the button does; the page hands the
    // keyboard it gets when it opens to its first field.
    const QList<Field*> fields = findChildren<Field*>();
    for (Field* field : fields)
        if (QLineEdit* line = field->lineEdit())
            connect(line, &QLineEdit::returnPressed, this, [this] { go(); });
    if (!fields.isEmpty()) setFocusProxy(fields.first()->editor());
}

// Swaps the label and the handler together. The empty handler stops taps only; Enter still calls
// go(), which is why each go() tests busy() itself.
void AuthPage::setBusy(bool busy) {
    _busy = busy;
    _button->setLabel(busy ? _busyLabel : _idle);
    if (busy)
        _button->setOnTap([] {});
    else
        _button->setOnTap([this] { go(); });
}

void AuthPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

// The arguments are taken by value because the coroutine outlives the call that passed them;
// references to a caller's locals would dangle after the first wait.
QCoro::Task<> AuthPage::send(QString path, QJsonObject body, std::function<QString(QJsonValue)> greeting) {
    QPointer<AuthPage> self(this);
    // Set before the first wait, so a second tap or Enter can't send the form twice.
    setBusy(true);
    QString failure;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> posted = Api::I().post(path, body);
        const QJsonValue answer = co_await std::move(posted);
        // A success without a token would sign out; the current sign-in stays as it is.
        if (!authparts::usableAuth(answer)) throw ApiError(authparts::kIncompleteAuth);
        // The sign-in completes even when the page closed meanwhile.
        QCoro::Task<> signing = Api::I().setAuth(answer);
        co_await std::move(signing);
        // The page was deleted during the wait: the user is signed in, but there is nothing left
        // to close.
        if (!self) co_return;
        // The navigator outlives this page, so the greeting stays after it closes.
        if (Navigator* nav = openOn(this)) {
            toast(nav, greeting(answer));
            // The true is the page's result, which whoever pushed it receives; _openRegister()
            // relies on it.
            nav->remove(this, true);
        }
    } catch (const std::exception& e) {
        failure = authparts::errorText(e);
    }
    // Reached after success too. Everything below touches members, so a deleted page must stop
    // here.
    if (!self) co_return;
    // No message for a page that is already leaving. The button is released after either outcome,
    // so a failed attempt can be repeated with the fields as they were.
    if (!failure.isEmpty() && openOn(this)) toast(this, failure);
    setBusy(false);
}

// --------------------------------------------------------------------------- LoginPage

LoginPage::LoginPage(QWidget* parent) : AuthPage(QStringLiteral("登录"), QStringLiteral("登录中…"), parent) {
    setObjectName(QStringLiteral("loginPage"));
    // The order fixes the layout and the behaviour: the frame gives the column, the fields follow,
    // and addButton() then connects Enter and passes the focus to the name field, the first one
    // added.
    QVBoxLayout* form =
        buildFrame(authHero(QStringLiteral("欢迎回来"),
                            QStringLiteral("登录后可以收藏软件、发帖交流、分享项目"), CatMood::normal));
    _name =
        new Field({.label = QStringLiteral("用户名或邮箱"), .autofillHints = {QStringLiteral("username")}});
    _name->setObjectName(QStringLiteral("loginName"));
    form->addWidget(_name);
    _password = new Field(
        {.label = QStringLiteral("密码"), .obscure = true, .autofillHints = {QStringLiteral("password")}});
    _password->setObjectName(QStringLiteral("loginPassword"));
    form->addWidget(_password);
    addButton(form);
    form->addSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    auto* ask = ui::label(QStringLiteral("还没有账号？"), 13.5, 400, &C::ink2, 1);
    // Fixed sizes keep the question and the link side by side, and the stretches at both ends
    // centre the pair.
    ask->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(ask);
    auto* join = new authparts::LinkText(QStringLiteral("立即注册"), 13.5, 900, [this] { _openRegister(); });
    join->setObjectName(QStringLiteral("registerLink"));
    join->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(join);
    row->addStretch(1);
    form->addLayout(row);
    form->addSpacing(8);
    // host() leaves out the scheme, port and path, so the note shows the bare domain.
    const QString domain = QUrl(Api::I().site()).host();
    auto* note =
        ui::label(QStringLiteral("和 ") + domain + QStringLiteral(" 网站账号通用"), 12, 400, &C::ink3, 0);
    note->setObjectName(QStringLiteral("loginNote"));
    note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    form->addWidget(note);
    form->addSpacing(24);
}

QString LoginPage::refusal(const QString& name, const QString& password) {
    // Only the name is trimmed: a name of two spaces is refused, while a password of two spaces
    // passes, since spaces can be part of a password.
    if (name.trimmed().isEmpty() || password.isEmpty()) return QStringLiteral("请填写用户名和密码");
    return QString();
}

void LoginPage::go() {
    // Needed for Enter, which gets here even while a request is out.
    if (busy()) return;
    const QString name = _name->text().trimmed();
    const QString password = _password->text();
    const QString refused = refusal(name, password);
    if (!refused.isEmpty()) {
        toast(this, refused);
        return;
    }
    QJsonObject body;
    body.insert(QStringLiteral("username"), name);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("device"), Api::deviceName());
    // The task is dropped, since send() reports its own failures and runs on without the handle.
    send(QStringLiteral("/auth/login"), body,
         [](QJsonValue answer) { return QStringLiteral("登录成功，欢迎 ") + greetName(answer); });
}

QCoro::Task<> LoginPage::_openRegister() {
    QPointer<LoginPage> self(this);
    Navigator* nav = Navigator::of(this);
    // Checked before a page is created, so none is left without an owner.
    if (!nav) co_return;
    // Awaited apart.
    QCoro::Task<QVariant> pushed = nav->push(new RegisterPage, slide());
    const QVariant result = co_await std::move(pushed);
    // This page may have been deleted while the registration page lay on top of it.
    if (!self) co_return;
    // A registration started here closes both pages.
    if (result.toBool()) {
        if (Navigator* own = openOn(this)) own->remove(this, true);
    }
}

// ------------------------------------------------------------------------ RegisterPage

RegisterPage::RegisterPage(QWidget* parent)
    : AuthPage(QStringLiteral("注册并登录"), QStringLiteral("注册中…"), parent) {
    setObjectName(QStringLiteral("registerPage"));
    QVBoxLayout* form = buildFrame(authHero(
        QStringLiteral("加入Brivane"), QStringLiteral("和Brivane子一起发现好用的开源软件"), CatMood::happy));
    _name = new Field({.label = QStringLiteral("用户名"),
                       .helper = QStringLiteral("3–30 位字母、数字或下划线，用于登录"),
                       .required = true,
                       .autofillHints = {QStringLiteral("newUsername")}});
    _name->setObjectName(QStringLiteral("registerName"));
    form->addWidget(_name);
    // The one optional field: refusal() doesn't look at it, and an empty nickname is sent as an
    // empty string.
    _nickname = new Field({.label = QStringLiteral("昵称"),
                           .hint = QStringLiteral("大家看到的名字，可以用中文"),
                           .maxLength = 30});
    _nickname->setObjectName(QStringLiteral("registerNickname"));
    form->addWidget(_nickname);
    _email = new Field(
        {.label = QStringLiteral("邮箱"), .required = true, .autofillHints = {QStringLiteral("email")}});
    _email->setObjectName(QStringLiteral("registerEmail"));
    // Only a hint for on-screen keyboards; what may be sent is decided by refusal().
    if (QLineEdit* edit = _email->lineEdit()) edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    form->addWidget(_email);
    _password = new Field({.label = QStringLiteral("密码"),
                           .helper = QStringLiteral("至少 8 位"),
                           .required = true,
                           .obscure = true,
                           .autofillHints = {QStringLiteral("newPassword")}});
    _password->setObjectName(QStringLiteral("registerPassword"));
    form->addWidget(_password);
    addButton(form);
    form->addSpacing(40);
}

// Answers the first rule broken, in the order name, email, password, or an empty string when all
// hold.
QString RegisterPage::refusal(const QString& name, const QString& email, const QString& password) {
    // Compiled once and reused. It takes 3 to 30 ASCII letters, digits, "_", "-" or ".": "ab" is
    // too short, "a_b" passes, and a Chinese name is refused at any length.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_\\-.]{3,30}$"));
    if (!pattern.match(name.trimmed()).hasMatch())
        return QStringLiteral("用户名要 3–30 位字母、数字或下划线");
    if (!email.contains(QLatin1Char('@'))) return QStringLiteral("请填写正确的邮箱");
    // Counted untrimmed, so spaces count: seven characters are refused and eight pass.
    if (password.size() < 8) return QStringLiteral("密码至少 8 位");
    return QString();
}

void RegisterPage::go() {
    if (busy()) return;
    // The raw name can be handed over because refusal() trims it just as the body does below; both
    // must keep doing so, or the name checked would differ from the name sent.
    const QString refused = refusal(_name->text(), _email->text(), _password->text());
    if (!refused.isEmpty()) {
        toast(this, refused);
        return;
    }
    QJsonObject body;
    body.insert(QStringLiteral("username"), _name->text().trimmed());
    body.insert(QStringLiteral("nickname"), _nickname->text().trimmed());
    body.insert(QStringLiteral("email"), _email->text().trimmed());
    // Sent exactly as typed, unlike the trimmed fields above, because trimming would change the
    // password.
    body.insert(QStringLiteral("password"), _password->text());
    body.insert(QStringLiteral("device"), Api::deviceName());
    // The greeting is a fixed text here, so the answer's name isn't read.
    send(QStringLiteral("/auth/register"), body,
         [](QJsonValue) { return QStringLiteral("注册成功，欢迎加入Brivane"); });
}
