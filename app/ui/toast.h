#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// The one messenger of floating message bars for the whole application: bars are shown
// one at a time in call order; a new toast cuts the bar on screen short, and toasts that
// arrive while a bar is leaving wait their turn.
class ToastQueue : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Entering, Shown, Leaving };
    static constexpr int kEnterMs = 250;
    static constexpr int kShowMs = 1800;
    static constexpr int kExitMs = 200;

    static ToastQueue& I();

    // Hides the bar on screen, then queues `text` for the window of `context`.
    void show(QWidget* context, QString text);

    Phase phase() const { return _phase; }
    QString current() const { return _current; }
    QStringList waiting() const;
    QWidget* bar() const;

Q_SIGNALS:
    void started(QString text);   // a bar begins to enter
    void finished(QString text);  // a bar has left the screen

private:
    struct Item {
        QString text;
        QPointer<QWidget> context;
    };
    explicit ToastQueue(QObject* parent);
    void hideCurrent();
    void next();
    void setPhase(Phase phase);
    void barLost(const QObject* bar);

    QList<Item> _queue;
    Phase _phase = Phase::Idle;
    QString _current;
    QPointer<QWidget> _bar;
    const QObject* _liveBar = nullptr;  // the bar of the current toast, for its destroyed()
    QTimer _timer;
};

// Shows `text` in the floating message bar. Does not wait.
void toast(QWidget* context, QString text);
