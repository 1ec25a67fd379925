#pragma once

#include "detail/ai_page.h"
#include "ui/navigator.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

class AiPageState;
class QLineEdit;
class QVBoxLayout;

// The conversations of every scope, over the whole window beside the assistant: search,
// pick one to continue it, or clear the current one.
class AiHistory : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInMs = 300;
    static constexpr int kOutMs = 240;

    // `box` is the panel's place in the window.
    AiHistory(AiPageState* state, QRectF box, QWidget* parent = nullptr);

    // A dim layer of the form's strength, the panel sliding in from the left edge of a
    // navigator `width` wide.
    static Transition transition(AiPage::Form form, QRectF box, int width);

    QRectF box() const { return _box; }
    QWidget* panel() const { return _panel; }
    QLineEdit* search() const { return _search; }
    // The ids of the listed threads, in order.
    QStringList listedIds() const { return _listed; }
    void closePanel();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void place();

    QPointer<AiPageState> _state;
    QRectF _box;
    QWidget* _panel = nullptr;
    QLineEdit* _search = nullptr;
    QVBoxLayout* _rows = nullptr;
    QStringList _listed;
};
