#pragma once

#include <QWidget>

#include <functional>

// Placeholder until the floating cat is built: an empty layer over the content pane that
// lets every pointer event through. `onOpen` gets whether the cat stands on the left.
class FloatingCat : public QWidget {
    Q_OBJECT
public:
    explicit FloatingCat(std::function<void(bool catOnLeft)> onOpen, QWidget* parent = nullptr)
        : QWidget(parent), _onOpen(std::move(onOpen)) {
        setObjectName("floatingCat");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

private:
    std::function<void(bool)> _onOpen;
};
