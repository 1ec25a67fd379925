#pragma once

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class ElidedLabel;
class FadeSlide;
class IconBtn;
class MasonryView;
class PageScroll;
class QShortcut;
class QStackedLayout;
class QVBoxLayout;
class TopicCard;
class TopicFeedState;

struct TopicFeedArgs {
    // Inside a page that draws its own header (the member page): no header of its own.
    bool embedded = false;
    // "" for the community feed, "me" for the signed-in user's topics, else a member id.
    QString user = {};
    // The title bar's text of a user feed that is not embedded.
    QString title = {};
};

// The topics, page by page: the community feed with its boards, tabs, search and compose,
// or the topics of one user. Cards stand in two masonry columns on windows at least 900
// wide, else in one. The refresh button and F5 fetch page 1 again.
class TopicFeed : public QWidget {
    Q_OBJECT
public:
    explicit TopicFeed(TopicFeedArgs args, QWidget* parent = nullptr);
    ~TopicFeed() override;

    TopicFeedState* state() const { return _state; }
    PageScroll* scroll() const { return _scroll; }
    MasonryView* grid() const { return _grid; }
    bool isMain() const;
    // The cards shown, in order.
    QList<TopicCard*> cards() const;
    // The end line's text, "" while it is empty.
    QString endText() const;
    IconBtn* refreshButton() const { return _refresh; }

    // The refresh button and F5.
    QCoro::Task<> refresh();
    // The search sheet.
    QCoro::Task<> search();
    // The compose sheet, from the header (false) or the empty state (true).
    void compose(bool fromEmpty);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    void buildFilters();
    void buildPinned();
    void buildBody();
    void buildCards();
    void appendCards(int from);
    void buildEnd();
    void rebuild();
    FadeSlide* itemFor(const QJsonObject& topic, int index);
    QList<qint64> shownOrder() const;
    void applyWidth();
    void checkMore();
    void onScrolled();
    void showRefreshing(bool running);

    TopicFeedArgs _a;
    TopicFeedState* _state = nullptr;
    PageScroll* _scroll = nullptr;
    QWidget* _filters = nullptr;
    QWidget* _pinned = nullptr;
    QWidget* _body = nullptr;
    QWidget* _end = nullptr;
    MasonryView* _grid = nullptr;
    IconBtn* _refresh = nullptr;
    QStackedLayout* _refreshLook = nullptr;
    QShortcut* _f5 = nullptr;
    ElidedLabel* _endLine = nullptr;
    // Cards by topic id, so that a card keeps its state while the list changes around it.
    QHash<qint64, QPointer<FadeSlide>> _cards;
    QList<qint64> _order;
    int _wideClass = -1;
    int _moreCheckTurn = 0;
};

// The sign-in card under a guest's feed.
class GuestMore : public QWidget {
    Q_OBJECT
public:
    explicit GuestMore(int limit, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
