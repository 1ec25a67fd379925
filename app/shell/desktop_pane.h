#pragma once

#include <QWidget>

class Navigator;

// The content pane: its own navigator whose first page is `child`. Pages pushed from the
// shell open here, and everything below measures the pane, not the window.
class DesktopPane : public QWidget {
    Q_OBJECT
public:
    explicit DesktopPane(QWidget* child, QWidget* parent = nullptr);

    Navigator* navigatorKey() const { return _navigator; }
    QWidget* child() const { return _child; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Navigator* _navigator;
    QWidget* _child;
    bool _focused = false;
};
