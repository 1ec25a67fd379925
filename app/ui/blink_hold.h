#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Holds the text cursor's blink in a minimised window. A window manager deactivates a window
// it minimises, and its focused input stops blinking; where none does, the window stays
// active and the blink would go on unseen. This tells the input what a deactivation would
// (its focus, text and selection stay), and gives it the focus back once the window is
// restored.
class BlinkHold : public QObject {
public:
    // Once for the application; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit BlinkHold(QObject* parent);
    void windowChanged(QWidget* window);
    void focusMoved(QWidget* now);

    QPointer<QWidget> _held;
};
