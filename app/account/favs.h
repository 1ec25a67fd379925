#pragma once

#include "account/favs_logic.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class PageScroll;
class PickChip;
class PillBtn;
class QHBoxLayout;
class QVBoxLayout;

// The signed-in user's favourites from the backend, sorted into folders that exist only on
// this machine, filtered by folder, with two of them picked for a side-by-side comparison.
class FavsPage : public QWidget {
    Q_OBJECT
public:
    explicit FavsPage(QWidget* parent = nullptr);

    // The preference of the folder map: the user's own, fixed when the map is first read.
    QString key();
    const favs::Folders& folders() { return folderMap(); }
    QString selected() const { return _selected; }
    void select(QString folder);
    const favs::Picks& picks() const { return _picks; }
    PillBtn* compareButton() const { return _compare; }
    QList<PickChip*> chips() const { return _chips; }

    // The folder dialog for one app.
    QCoro::Task<> move(QJsonObject app);
    // The comparison of the two picks.
    QCoro::Task<> compareSelected();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> watch();
    favs::Folders& folderMap();
    void pick(const QJsonObject& app, bool ticked);
    void buildCompare();
    void buildChips();
    void buildList();
    QWidget* entry(const QJsonObject& app);

    std::optional<QJsonValue> _data;
    std::optional<QString> _failure;
    std::optional<favs::Folders> _folders;
    QString _key;
    QString _selected = favs::kAll;
    favs::Picks _picks;
    PillBtn* _compare = nullptr;
    QHBoxLayout* _chipRow = nullptr;
    QList<PickChip*> _chips;
    PageScroll* _scroll = nullptr;
    QVBoxLayout* _list = nullptr;
};
