#pragma once

#include <QWidget>

#include <functional>

class QMouseEvent;

// A plain area that takes a press and a release on itself as one tap (and Enter or Space
// when it has focus); it draws nothing of its own.
class TapArea : public QWidget {
    Q_OBJECT
public:
    explicit TapArea(std::function<void()> onTap = {}, QWidget* parent = nullptr);
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    void tap();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> _onTap;
    bool _armed = false;
};
