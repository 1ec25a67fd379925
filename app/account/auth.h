#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class ElidedLabel;
class Field;
class PillBtn;
class QVBoxLayout;

// Sign-in on demand: true at once when signed in; otherwise shows the sign-in sheet and
// answers whether the user is signed in once it has closed.
QCoro::Task<bool> requireLogin(QWidget* context, QString reason = {});
// The sign-in sheet (WeChat or account and password); completes when it closes.
QCoro::Task<> showLoginSheet(QWidget* context, QString reason = {});

// The sign-in sheet's content.
class LoginSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 2000;
    static constexpr int kShakeMs = 420;

    LoginSheet(QString reason, QWidget* opener, QWidget* parent = nullptr);
    ~LoginSheet() override;

    // Tests shorten the poll period.
    static void setPollIntervalForTests(int ms);

    QString title() const;
    bool agreed() const { return _agree; }
    bool busy() const { return _busy; }
    std::optional<QString> qrUrl() const { return _qrUrl; }
    std::optional<QString> error() const { return _error; }
    bool polling() const { return _pollTimer && _pollTimer->isActive(); }
    bool isShaking() const { return _shake.state() == QAbstractAnimation::Running; }
    // The sideways shift of the agreement row at shake progress p.
    static double shakeOffset(double p, bool running);
    // Ends everything of this attempt; called when the sheet closes by any means.
    void dispose();

private:
    void buildHeader(QVBoxLayout* column);
    void buildQr();
    void buildButtons(QVBoxLayout* column);
    void buildAgreement(QVBoxLayout* column);
    void refreshWechatButton();
    void toggleAgree();
    bool _checkAgree();
    void _password();
    void _wechat();
    QCoro::Task<> _startWechatQr();
    QCoro::Task<> _pollWechatQr();
    void startPolling();
    // "没有打开？": opens the page again; once a browser has it, the sheet says so.
    void reopenPage();
    bool isOpen() const { return !_closed; }

    QString _reason;
    QPointer<QWidget> _opener;
    bool _agree = false;
    bool _busy = false;
    bool _closed = false;
    bool _pollInFlight = false;
    // The last opening of the WeChat page went through.
    bool _pageOpened = false;
    // One sign-in per sheet, even for answers that arrive after it closed.
    std::shared_ptr<bool> _signedIn = std::make_shared<bool>(false);
    int _startGeneration = 0;
    QVariantAnimation _shake;
    QTimer* _pollTimer = nullptr;
    std::optional<QString> _qrUrl;
    std::optional<QString> _qrState;
    std::optional<QString> _error;

    QWidget* _qrSection = nullptr;
    ElidedLabel* _startError = nullptr;
    PillBtn* _wechatBtn = nullptr;
    QWidget* _agreeRow = nullptr;
};

// The frame of the login and registration pages: the main button with its busy label,
// and the request that signs in.
class AuthPage : public QWidget {
    Q_OBJECT
public:
    PillBtn* button() const { return _button; }
    bool busy() const { return _busy; }

protected:
    AuthPage(QString idleLabel, QString busyLabel, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    // The scrolling column with the title bar and the hero; answers the form's column.
    QVBoxLayout* buildFrame(QWidget* hero);
    void addButton(QVBoxLayout* form);
    void setBusy(bool busy);
    virtual void go() = 0;
    // Sends `body`, signs in with the answer and closes with true, greeting with the text
    // that `greeting` makes of the answer; failures are toasted.
    QCoro::Task<> send(QString path, QJsonObject body, std::function<QString(QJsonValue)> greeting);

private:
    QString _idle;
    QString _busyLabel;
    PillBtn* _button = nullptr;
    bool _busy = false;
};

// Sign-in with a user name or e-mail address and a password; pops with true after it.
class LoginPage : public AuthPage {
    Q_OBJECT
public:
    explicit LoginPage(QWidget* parent = nullptr);

    // The toast that refuses the fields, or "" when they may be sent.
    static QString refusal(const QString& name, const QString& password);

    Field* nameField() const { return _name; }
    Field* passwordField() const { return _password; }

private:
    void go() override;
    QCoro::Task<> _openRegister();

    Field* _name = nullptr;
    Field* _password = nullptr;
};

// Creates an account and signs in with it; pops with true after it.
class RegisterPage : public AuthPage {
    Q_OBJECT
public:
    explicit RegisterPage(QWidget* parent = nullptr);

    static QString refusal(const QString& name, const QString& email, const QString& password);

    Field* nameField() const { return _name; }
    Field* nicknameField() const { return _nickname; }
    Field* emailField() const { return _email; }
    Field* passwordField() const { return _password; }

private:
    void go() override;

    Field* _name = nullptr;
    Field* _nickname = nullptr;
    Field* _email = nullptr;
    Field* _password = nullptr;
};
