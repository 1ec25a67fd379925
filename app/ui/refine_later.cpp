/*
 * Queues one postponed job per owner and works through them in order on a single-shot,
 * zero-interval timer, which turn() starts again while jobs are left.
 */
#include "ui/refine_later.h"

#include <QElapsedTimer>

#include <algorithm>

RefineLater& RefineLater::I() {
    static RefineLater* made = new RefineLater;
    return *made;
}

RefineLater::RefineLater() {
    _timer.setSingleShot(true);
    _timer.setInterval(0);
    connect(&_timer, &QTimer::timeout, this, &RefineLater::turn);
}

void RefineLater::ask(QWidget* owner, std::function<void()> work) {
    if (!owner) return;
    const auto same = [owner](const Entry& e) { return e.owner == owner; };
    // A repeated request replaces the work but keeps its place in the queue.
    if (auto it = std::find_if(_queue.begin(), _queue.end(), same); it != _queue.end())
        it->work = std::move(work);
    else
        _queue.push_back({owner, std::move(work)});
    if (!_timer.isActive()) _timer.start();
}

bool RefineLater::pending(const QWidget* owner) const {
    return std::any_of(_queue.begin(), _queue.end(), [owner](const Entry& e) { return e.owner == owner; });
}

void RefineLater::turn() {
    QElapsedTimer clock;
    clock.start();
    // At least one per turn, then as many as the budget holds.
    while (!_queue.empty()) {
        // Taken out before it runs, since the work may call ask() and change the vector.
        Entry next = std::move(_queue.front());
        _queue.erase(_queue.begin());
        if (next.owner) next.work();
        if (clock.elapsed() >= kBudgetMs) break;
    }
    if (!_queue.empty()) _timer.start();
}
