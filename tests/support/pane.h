#pragma once

#include "ui/navigator.h"

#include <QSize>
#include <QWidget>

namespace bvtest {

// A shown window whose content is one navigator with a plain first page: what a page or
// sheet sees as its pane.
struct Pane {
    QWidget window;
    Navigator* nav = new Navigator(&window);
    QWidget* root = new QWidget;

    explicit Pane(QSize size = {1000, 760}) {
        window.resize(size);
        nav->setGeometry(QRect(QPoint(), size));
        nav->push(root, noTransition());
        window.show();
    }
};

}  // namespace bvtest
