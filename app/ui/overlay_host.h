#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Shared by the overlays of the kit (toast, save feedback, copy menu); not for screens.

// Where overlays of the whole application go: the root navigator, else the window.
QWidget* overlayHost(QWidget* context);

// Shows `overlay` above everything in `host`; `fill` keeps it the host's size.
void attachOverlay(QWidget* host, QWidget* overlay, bool fill);

// Keeps a child overlay placed when its host is resized.
class HostFollower : public QObject {
public:
    HostFollower(QWidget* host, QWidget* overlay, std::function<void()> place);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> _place;
};
