#pragma once

#include <QJsonObject>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;
class TopicCard;

// One topic on a page of its own, loaded fresh, with its body unfolded and the way to its
// comments.
class TopicPage : public QWidget {
    Q_OBJECT
public:
    explicit TopicPage(qint64 id, QWidget* parent = nullptr);

    const std::optional<QJsonObject>& topic() const { return _topic; }
    const std::optional<QString>& error() const { return _error; }
    TopicCard* card() const { return _card; }
    void openComments();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> load();
    void build();

    qint64 _id;
    std::optional<QJsonObject> _topic;
    std::optional<QString> _error;
    QVBoxLayout* _body = nullptr;
    TopicCard* _card = nullptr;
};
