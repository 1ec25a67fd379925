#pragma once

#include <QScrollArea>

// A row that scrolls sideways: under a sideways wheel or with Shift, without bars. The
// upright wheel goes on to the page around it.
class SideScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit SideScroll(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};
