#pragma once

#include "core/ordered_json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The favourites page without its widgets: the folders kept on this machine, the filter
// by folder, the two comparison picks and the comparison's lines.
namespace favs {

inline const QString kAll = QStringLiteral("全部");
inline const QString kUngrouped = QStringLiteral("未分组");
inline constexpr int kMaxPicks = 2;
inline constexpr int kMaxFolderName = 20;

// "bv_folders_" + the signed-in user's id ("null" without one): every account its own.
QString folderKey(const std::optional<QJsonObject>& user);
// An app's id as decimal text: 42 gives "42".
QString idText(const QJsonObject& app);

// The folder of every app that has one, in the order the entries were first made; the
// folders themselves are the distinct names in that order.
class Folders {
public:
    // The stored text; anything but a JSON object reads as no folders, and members whose
    // value is not a text are left out.
    static Folders read(const QString& stored);
    QString encode() const;

    std::optional<QString> of(const QString& id) const;
    // The app's folder, or "未分组".
    QString folderOf(const QJsonObject& app) const;
    QStringList names() const;
    bool isEmpty() const { return _entries.isEmpty(); }

    // An app that has a folder keeps its place in the order.
    void put(const QString& id, const QString& name);
    void remove(const QString& id);

private:
    orderedjson::Members _entries;
};

// What the folder dialog's answer does to an app.
enum class Move { Refused, Set, Cleared };
// "全部" and "未分组" are refused; "" takes the app out of its folder; any other name puts
// it there. The answer is trimmed already.
Move moveTo(Folders& folders, const QString& id, const QString& name);

// The maps among the answer's "items", in its order, that the selected folder shows.
QList<QJsonObject> shown(const QJsonValue& answer, const Folders& folders, const QString& selected);
// "对比 1/2"
QString compareLabel(int picks);

// The apps picked for the comparison, as they were when ticked; at most two.
class Picks {
public:
    bool has(const QJsonObject& app) const;
    // A ticked app can always be unticked; others only while fewer than two are picked.
    bool canChange(const QJsonObject& app) const;
    void set(const QJsonObject& app, bool ticked);
    const QList<QJsonObject>& list() const { return _list; }
    int size() const { return int(_list.size()); }

private:
    QList<QJsonObject> _list;
};

// The comparison column of one app.
struct Column {
    QString title;
    QString summary;
    QString platforms;  // "平台：Win / Mac"
    QString downloads;  // "下载：1234", the value as it comes, or "—"
    QString stars;      // "Star：—"
};
Column column(const QJsonObject& app);

}  // namespace favs
