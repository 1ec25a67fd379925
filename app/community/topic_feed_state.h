#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The community feed's tabs, in their order.
struct FeedTab {
    const char* key;
    const char* label;
};
inline constexpr FeedTab kFeedTabs[] = {{"new", "最新"}, {"hot", "热门"}, {"digest", "精华"}};

namespace topics {

inline constexpr int kMoreDistance = 500;  // the next page is asked for this near the end
inline constexpr int kFullPage = 5;        // from this many items pinned topics get a strip
inline constexpr int kWide = 900;

// "/topics?full_text=1&tracking=visible&tab=…&board=…&q=…&user=…&page=N"; empty values
// are left out.
QString feedPath(const QString& tab, const QString& board, const QString& q, const QString& user, int page);
// A topic's id when it is a positive whole number, else none; only such ids go into paths.
std::optional<qint64> idOf(const QJsonObject& topic);

}  // namespace topics

// What a topic feed shows and loads, apart from its widgets: the community feed (user "")
// with its board, tab and search, or the topics of one user ("me" or a member id). Every
// reset starts a new generation; answers of an older one are dropped.
class TopicFeedState : public QObject {
    Q_OBJECT
public:
    explicit TopicFeedState(QString user, QObject* parent = nullptr);
    ~TopicFeedState() override;

    // Resets, and from then on refreshes quietly on Api.pulse and resets on Api.me.
    void open();
    void close();
    bool isOpen() const { return _open; }

    QString user() const { return _user; }
    bool isMain() const { return _user.isEmpty(); }
    QString tab() const { return _tab; }
    QString board() const { return _board; }
    QString query() const { return _q; }
    // Another tab resets; the current one does nothing.
    void setTab(const QString& tab);
    // Always resets, also for the board already chosen.
    void setBoard(const QString& board);
    void setQuery(const QString& q);

    QString path(int page) const;

    void reset();
    // The next page, unless one is on its way, a first page loads, or pages ran out.
    void more();
    // Page 1 again from the network without skeletons, while only page 1 is there.
    void silent();
    // Page 1 through the cache row; a failure is reported with toast().
    QCoro::Task<> pullRefresh();

    const QList<QJsonObject>& items() const { return _items; }
    const QList<QJsonObject>& pinned() const { return _pinned; }
    int page() const { return _page; }
    int pages() const { return _pages; }
    bool loading() const { return _loading; }
    bool loaded() const { return _loaded; }
    bool refreshing() const { return _refreshing; }
    const std::optional<QString>& error() const { return _error; }
    int generation() const { return _gen; }

    // The cards shown: pinned topics in front while page 1 is short, else the items.
    QList<QJsonObject> shown() const;
    bool showsPinnedStrip() const;
    bool ended() const { return _pages < _page; }

    // A pinned row tapped: that topic leaves the strip and leads the cards.
    void promote(qint64 id);
    // A deleted topic leaves both lists.
    void remove(qint64 id);
    // A card changed its topic (likes, comments, the full body): the lists keep that copy.
    void patch(const QJsonObject& topic);

Q_SIGNALS:
    // Everything may have changed.
    void changed();
    // Items from `from` on were appended.
    void appended(int from);
    void toast(QString text);

private:
    QCoro::Task<> _watch(int gen, bool quiet);
    QCoro::Task<> _more(int gen);
    void _take(const QJsonObject& answer);

    QString _user;
    QString _tab = QStringLiteral("new");
    QString _board;
    QString _q;
    QList<QJsonObject> _items;
    QList<QJsonObject> _pinned;
    int _page = 1;
    int _pages = 1;
    bool _loading = false;
    bool _loaded = false;
    bool _refreshing = false;
    std::optional<QString> _error;
    bool _open = false;
    // The first-page subscription's generation: a reset, a quiet refresh and close() end
    // the one before.
    int _sub = 0;
    // What the user asked for: a reset and close() start a new one.
    int _gen = 0;
};
