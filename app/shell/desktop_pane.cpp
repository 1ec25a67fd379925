#include "shell/desktop_pane.h"

#include "ui/navigator.h"

#include <QStackedLayout>

DesktopPane::DesktopPane(QWidget* child, QWidget* parent)
    : QWidget(parent), _navigator(new Navigator(this)), _child(child) {
    setObjectName(QStringLiteral("desktopPane"));
    auto* l = new QStackedLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(_navigator);
    _navigator->setObjectName(QStringLiteral("contentNavigator"));
    _navigator->setFocusPolicy(Qt::StrongFocus);
    child->setObjectName(QStringLiteral("desktop-content"));
    // The first page stays alive while pages cover it.
    _navigator->push(child, noTransition());
}

void DesktopPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The pane's navigator holds the keyboard focus from the start.
    if (_focused) return;
    _focused = true;
    _navigator->setFocus();
}
