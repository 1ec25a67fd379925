#pragma once

#include "community/topic_logic.h"

#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class ElidedLabel;
class LineIcon;
class QVBoxLayout;
class TopicBody;

struct TopicCardArgs {
    QJsonObject topic = {};
    std::function<void()> onRemoved = {};
    std::function<void()> onChanged = {};
    bool expanded = false;  // the body unfolded from the start (the single-topic page)
    bool wide = false;      // alone in a grid cell: border and rounded corners
};

// One community topic: author and board, title with its marks, the project, the folded
// body, pictures, the embedded thing and a footer with views, comments, likes and share.
// It reports once that the topic was watched for two seconds and fetches a body that the
// backend cut.
class TopicCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kViewTickMs = 300;
    static constexpr QRgb kRed = 0xFFFF6B5B;

    explicit TopicCard(TopicCardArgs args, QWidget* parent = nullptr);

    const QJsonObject& topic() const { return _t; }
    // The parent hands the card a topic again: another id starts view tracking over.
    void setTopic(QJsonObject topic);
    void setWide(bool wide);
    bool isWide() const { return _a.wide; }
    void setOnRemoved(std::function<void()> onRemoved) { _a.onRemoved = std::move(onRemoved); }
    void setOnChanged(std::function<void()> onChanged) { _a.onChanged = std::move(onChanged); }

    bool viewed() const { return _viewed; }
    bool loadingBody() const { return _loading; }
    TopicBody* body() const { return _body; }

    QCoro::Task<> like();
    QCoro::Task<> view();
    QCoro::Task<bool> loadBody();
    QCoro::Task<> comment();
    void share();
    void more();
    // Whether the card counts as watched now (the view timer's test).
    bool isWatched() const;

    // Tests: the clock of the view timer.
    static void setClockForTests(std::function<qint64()> clock);

Q_SIGNALS:
    // The card changed its topic: likes, the comment count, the full body or views.
    void topicChanged(QJsonObject topic);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    QWidget* buildHeader();
    QWidget* buildTitle();
    QWidget* buildFooter();
    void buildLike();
    void tick();
    void changed();

    TopicCardArgs _a;
    QJsonObject _t;
    topic::LikeTracker _likes;
    topic::ViewWatch _watch;
    QTimer _viewTimer;
    bool _viewed = false;
    bool _loading = false;
    QVBoxLayout* _column = nullptr;
    TopicBody* _body = nullptr;
    QWidget* _spinner = nullptr;
    ElidedLabel* _footerText = nullptr;
    LineIcon* _heart = nullptr;
    ElidedLabel* _likeCount = nullptr;
    ElidedLabel* _commentCount = nullptr;
};
