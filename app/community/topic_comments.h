#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ElidedLabel;
class Field;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// The comment sheet of a topic, always a bottom sheet; `onCount` gets the topic's comment
// count after each comment sent from it. Returns at once.
void commentSheet(QWidget* context, QJsonObject topic, std::function<void(int count)> onCount);

// The comments of one topic as a two-level thread, with the input for a comment or a reply.
class CommentSheet : public QWidget {
    Q_OBJECT
public:
    CommentSheet(QJsonObject topic, std::function<void(int)> onCount, QWidget* parent = nullptr);

    // The count in the heading: the loaded list's length, else the topic's own count with
    // what was sent since.
    int count() const;
    bool loaded() const { return _list.has_value(); }
    const std::optional<QString>& error() const { return _error; }
    bool sending() const { return _sending; }
    Field* input() const { return _input; }
    std::optional<QJsonObject> replyTarget() const { return _target; }
    void setReplyTarget(std::optional<QJsonObject> target);
    QCoro::Task<> send();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> load();
    void buildHeading();
    void buildList();
    void buildTarget();
    QWidget* threadWidget(const QJsonObject& top, int floor, const QList<QJsonObject>& replies);

    QJsonObject _topic;
    std::function<void(int)> _onCount;
    std::optional<QList<QJsonObject>> _list;
    QList<QJsonObject> _sent;
    std::optional<QString> _error;
    std::optional<QJsonObject> _target;
    bool _sending = false;
    ElidedLabel* _count = nullptr;
    QStackedLayout* _body = nullptr;
    QWidget* _status = nullptr;
    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _threads = nullptr;
    QWidget* _targetRow = nullptr;
    ElidedLabel* _targetText = nullptr;
    Field* _input = nullptr;
    QStackedLayout* _sendLook = nullptr;
};
