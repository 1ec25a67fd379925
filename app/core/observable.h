#pragma once

#include <QObject>

#include <utility>

// Signal carrier for Observable<T>: moc cannot process templates.
class ObservableBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

// A process-wide value that screens listen to. Listeners connect `changed` with the
// screen as context, so closing the screen removes them.
template <typename T>
class Observable : public ObservableBase {
public:
    explicit Observable(T initial = T(), QObject* parent = nullptr)
        : ObservableBase(parent), _value(std::move(initial)) {}

    const T& value() const { return _value; }

    // Notifies only when the value differs, like a value notifier.
    void set(T v) {
        if (_value == v) return;
        _value = std::move(v);
        Q_EMIT changed();
    }

    // Stores and notifies even when equal (for values whose every update counts).
    void setAndNotify(T v) {
        _value = std::move(v);
        Q_EMIT changed();
    }

    void notify() { Q_EMIT changed(); }

private:
    T _value;
};
