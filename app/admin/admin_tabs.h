#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>

class PickChip;
class QScrollArea;

namespace admin {

// [key, label] of one tab, in display order.
using Tab = QPair<QString, QString>;

// The strip of status chips over a console list. It keeps no state: the screen rebuilds it
// (or calls setCurrent) when its status changes. A tap on the chip already selected is
// reported too, so that the screen reloads its list.
class Tabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;

    Tabs(QList<Tab> items, QString current, std::function<void(QString)> onChanged,
         QWidget* parent = nullptr);

    QString current() const { return _current; }
    void setCurrent(QString current);
    void setOnChanged(std::function<void(QString)> onChanged) { _onChanged = std::move(onChanged); }
    // The chips in the order of the items.
    const QList<PickChip*>& chips() const { return _chips; }

private:
    QList<Tab> _items;
    QString _current;
    std::function<void(QString)> _onChanged;
    QList<PickChip*> _chips;
};

}  // namespace admin
