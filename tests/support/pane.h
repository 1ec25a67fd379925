#pragma once

#include "support/support.h"
#include "ui/navigator.h"
#include "ui/sheet.h"
#include "ui/toast.h"

#include <QSize>
#include <QStringList>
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

// A pane that records the toasts shown while it lives.
struct ToastPane : Pane {
    QStringList toasts;
    QObject scope;

    explicit ToastPane(QSize size = {1000, 760}) : Pane(size) {
        QObject::connect(&ToastQueue::I(), &ToastQueue::started, &scope,
                         [this](const QString& t) { toasts << t; });
    }
    // A toast still on screen must not outlive its window.
    ~ToastPane() {
        waitFor([] { return ToastQueue::I().phase() == ToastQueue::Phase::Idle; });
    }
    // The sheet or dialog on top, if any.
    SheetPage* sheet() const { return qobject_cast<SheetPage*>(nav->top()); }
    // A widget of that name inside it.
    QWidget* inSheet(const char* name) const {
        SheetPage* page = sheet();
        return page ? page->findChild<QWidget*>(QLatin1String(name)) : nullptr;
    }
};

}  // namespace bvtest
