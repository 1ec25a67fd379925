#pragma once

#include "catalog/search_logic.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// What the search overlay shows and does, apart from its widgets: the box's text, the
// history, the hot words, the store search with its typing timer, the GitHub search, the
// filter and the sort. Answers are applied only while the state is open and its
// generation is the one the request took.
class SearchOverlayState : public QObject {
    Q_OBJECT
public:
    enum class View { GitHub, Loading, Idle, Results };

    explicit SearchOverlayState(QObject* parent = nullptr);
    ~SearchOverlayState() override;

    // Reads the history and starts watching the hot words.
    void open();
    // Stops the typing timer; nothing that arrives later changes the state.
    void close();
    bool isOpen() const { return _open; }

    // The box's change handler: every edit by the user.
    void input(QString text);
    // The store search; `live` only when the typing timer starts it.
    QCoro::Task<> go(QString q, bool live = false);
    // The GitHub search for the box's text.
    QCoro::Task<> goGithub();
    // Recomputes the shown list from the results, the platform and the sort.
    void filter();
    QStringList platforms() const { return search::platforms(_results); }
    void choosePlatform(QString platform);
    void chooseSort(search::Sort sort);
    // "返回站内结果": the store results as they were.
    void leaveGithub();
    // The list scrolled with `below` pixels left under its visible part.
    void scrolled(int below);

    View view() const;
    bool bottomButton() const;

    QString text() const { return _text; }
    const QStringList& hist() const { return _hist; }
    const QStringList& hot() const { return _hot; }
    const QList<QJsonObject>& githubItems() const { return _githubItems; }
    bool githubBusy() const { return _githubBusy; }
    bool githubView() const { return _githubView; }
    QString githubError() const { return _githubError; }
    bool typingTimerActive() const { return _debounce.isActive(); }
    const std::optional<QList<QJsonObject>>& filtered() const { return _filtered; }
    const QList<search::Entry>& results() const { return _results; }
    int limit() const { return _limit; }
    QString platform() const { return _platform; }
    search::Sort sort() const { return _sort; }
    bool loading() const { return _loading; }
    bool offline() const { return _offline; }
    int gen() const { return _gen; }

Q_SIGNALS:
    // Any change of what is shown.
    void changed();
    // More rows are shown: the list grew from `from` rows to limit().
    void rowsAdded(int from);
    // The program set the box's text (not an edit by the user).
    void boxTextSet(QString text);
    void boxUnfocused();

private:
    QCoro::Task<> watchHot();
    // The server's pages and the local top-up; throws when any step fails.
    QCoro::Task<std::optional<QList<search::Entry>>> serverSearch(QString q, int gen);
    QCoro::Task<std::optional<QList<search::Entry>>> offlineSearch(QString q, int gen);
    // The catalogue index made ready once per overlay; a sync that changes the catalogue
    // makes it again. Throws when the index cannot be read.
    QCoro::Task<std::shared_ptr<const search::LocalIndex>> localIndex();
    bool current(int gen) const { return _open && _gen == gen; }
    void apply(QList<search::Entry> list, bool offline);
    void clearGithub();

    QString _text;
    QStringList _hist;
    QStringList _hot;
    QList<QJsonObject> _githubItems;
    bool _githubBusy = false;
    bool _githubView = false;
    QString _githubError;
    QTimer _debounce;
    QString _pending;
    std::optional<QList<QJsonObject>> _filtered;
    QList<search::Entry> _results;
    int _limit = search::kRowStep;
    QString _platform = search::allPlatforms();
    search::Sort _sort = search::Sort::Relevance;
    bool _loading = false;
    bool _offline = false;
    int _gen = 0;
    bool _open = false;
    std::shared_ptr<const search::LocalIndex> _index;
    int _indexGen = 0;  // raised when the catalogue changes; an index made before is not kept
};
