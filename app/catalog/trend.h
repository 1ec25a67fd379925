#pragma once

#include "catalog/repo_record.h"
#include "catalog/trend_logic.h"

#include <QJsonArray>
#include <QList>
#include <QVariantAnimation>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;
class RefreshScroll;

// The second tab: GitHub's hot lists (narrowed by language) or the store's own rankings,
// switched at the top. It follows catalogue changes quietly and refreshes when pulled down.
class TrendPage : public QWidget {
    Q_OBJECT
public:
    explicit TrendPage(QWidget* parent = nullptr);

    const trend::State& state() const { return _s; }
    // None while the first answer of the current list is awaited.
    const std::optional<QJsonArray>& items() const { return _items; }
    const std::optional<QString>& error() const { return _error; }
    int generation() const { return _gen; }
    // The repository maps of the GitHub list, shared with its cards and explanations.
    const QList<RepoMap>& repos() const { return _repos; }
    RefreshScroll* scroll() const { return _scroll; }

    // The pull-to-refresh action: the current list from the network.
    QCoro::Task<> refreshFromNetwork();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load(bool silent = false);
    QCoro::Task<> watchList(QString path, int gen);
    void setItems(const QJsonArray& items);
    void chooseSource(bool github);
    void chooseKey(const QString& key);
    void chooseLanguage(const QString& lang);

    void buildSwitch();
    void buildChips();
    void buildLanguages();
    void buildBody();

    trend::State _s;
    std::optional<QJsonArray> _items;
    QList<RepoMap> _repos;
    std::optional<QString> _error;
    int _gen = 0;

    RefreshScroll* _scroll = nullptr;
    QWidget* _segGithub = nullptr;
    QWidget* _segRank = nullptr;
    QVBoxLayout* _chips = nullptr;
    QVBoxLayout* _languages = nullptr;
    QVBoxLayout* _body = nullptr;
};
