#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class Brutal;
class Field;
class QVBoxLayout;

// The comment block of one app: its heading, an input with a send button, and the comments
// with their replies as the backend nests them. Anyone reads; writing asks for sign-in.
class AppComments : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinLength = 2;

    explicit AppComments(qint64 appId, QWidget* parent = nullptr);

    qint64 appId() const { return _appId; }
    bool loading() const { return _loading; }
    bool sending() const { return _sends > 0; }
    const QJsonArray& comments() const { return _items; }
    Field* input() const { return _input; }
    // The space on both sides of the heading and the box (the page's side margin).
    void setInset(int side);

    // The first character of the writer's name, "?" without one.
    static QString avatarLetter(const QString& author);

    // Sends `content` (else the main input's text) as a comment, or as a reply to `parent`.
    QCoro::Task<> _send(std::optional<QString> content = std::nullopt, qint64 parent = 0);
    // The reply sheet for one comment, then its send.
    QCoro::Task<> _reply(QJsonObject comment);

private:
    QCoro::Task<> _load();
    QString path() const;
    void buildList();
    // `depth` 0 is a comment, 1 a reply to it, 2 anything deeper.
    QWidget* buildComment(const QJsonObject& comment, int depth);
    void refreshButton();

    qint64 _appId;
    QJsonArray _items;
    bool _loading = true;
    int _sends = 0;  // sends under way; a reply does not wait for the main one
    Field* _input = nullptr;
    Brutal* _button = nullptr;
    QWidget* _head = nullptr;
    QWidget* _box = nullptr;
    QVBoxLayout* _list = nullptr;
};
