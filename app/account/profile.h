#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class Field;
class PillBtn;

// The nickname and biography of the signed-in user, and the password. The avatar comes
// from Gravatar through the e-mail address; the page only says so.
class ProfilePage : public QWidget {
    Q_OBJECT
public:
    explicit ProfilePage(QWidget* parent = nullptr);

    Field* nicknameField() const { return _n; }
    Field* bioField() const { return _b; }
    Field* oldPasswordField() const { return _old; }
    Field* newPasswordField() const { return _new; }
    PillBtn* saveButton() const { return _saveBtn; }
    PillBtn* passwordButton() const { return _passwordBtn; }
    bool saving() const { return _saving; }
    bool changingPassword() const { return _changing; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> _save();
    QCoro::Task<> _changePassword();
    void setSaving(bool busy);
    void setChanging(bool busy);
    // Shows `text` and closes the page when it is still on its navigator.
    void leave(QString text);

    Field* _n = nullptr;
    Field* _b = nullptr;
    Field* _old = nullptr;
    Field* _new = nullptr;
    PillBtn* _saveBtn = nullptr;
    PillBtn* _passwordBtn = nullptr;
    bool _saving = false;
    bool _changing = false;
};
