#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// Tells a held animation when its widget may be seen again: while on, it watches the widget
// and every one around it for moves and resizes (a view scrolling), showing, window state and
// activation changes, the pages of the navigators around it, and the application's focus
// window, and calls back once they settle.
class ViewWatch : public QObject {
public:
    ViewWatch(QWidget* owner, std::function<void()> recheck);

    void setOn(bool on);
    bool isOn() const { return _on; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void queue();
    void watchAround();

    QWidget* _owner;
    std::function<void()> _recheck;
    QList<QPointer<QWidget>> _watched;
    QList<QMetaObject::Connection> _stacks;
    QMetaObject::Connection _focus;
    bool _on = false;
    bool _queued = false;
};
