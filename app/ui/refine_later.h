#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

// Drawing that can wait a few frames (a tile's picture at its new size, shown stretched from
// the old one meanwhile): done a little on each turn of the event loop, within a few
// milliseconds, so a window full of it never holds a frame up.
class RefineLater : public QObject {
public:
    static RefineLater& I();
    static constexpr int kBudgetMs = 4;

    // Runs `work` for `owner` on a coming turn, once however often it is asked for; nothing
    // when the owner is gone by then.
    void ask(QWidget* owner, std::function<void()> work);
    bool pending(const QWidget* owner) const;

private:
    RefineLater();
    void turn();

    struct Entry {
        QPointer<QWidget> owner;
        std::function<void()> work;
    };
    std::vector<Entry> _queue;
    QTimer _timer;
};
