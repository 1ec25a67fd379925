#pragma once

#include "detail/ai.h"
#include "ui/navigator.h"
#include "ui/style.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

class AiPageState;
class CatStill;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

// The AI assistant over the current screen: a speech bubble of the mascot, or on a wide
// pane a side panel beside the floating cat. It shows the current conversation of its
// scope (header, messages, input) and the history of all conversations.
class AiPage : public QWidget {
    Q_OBJECT
public:
    enum class Form { Bubble, SidePanel };

    static constexpr int kSidePanelMin = 900;
    // The side panel never gets narrower than an app row of its answers needs; a pane too
    // narrow for that shows the bubble.
    static constexpr int kSidePanelNarrowest = 360;
    static constexpr int kMaxInput = 500;
    static constexpr int kRouteInMs = 420;
    static constexpr int kRouteOutMs = 220;
    static constexpr int kPanelInMs = 330;
    static constexpr int kBubbleInMs = 460;
    static constexpr int kAnchorMs = 180;

    // The form for a pane `width` wide: the side panel from kSidePanelMin, while its share of
    // the width is at least kSidePanelNarrowest.
    static Form formFor(bool desktopSidePanel, int width);
    // The side panel's box in a pane of `area`: min(0.32 × W, 410) wide.
    static QRectF panelRect(QSize area, bool catOnLeft);
    // The bubble's box (without its tail) in a pane of `area`.
    static QRectF bubbleRect(QSize area);
    // The history panel's box in a window of `window`.
    static QRectF historyRect(Form form, QSize window, bool catOnLeft);
    // The route: fades in over the first 40 % of its entry.
    static Transition transition();
    // The example questions of the welcome, in order.
    static const QStringList& examples();
    // "· " + the tool's label + "「" + the query + "」".
    static QString stepLine(const QJsonObject& step);

    explicit AiPage(AiOptions options, QWidget* parent = nullptr);
    ~AiPage() override;

    AiPageState* state() const { return _state; }
    const AiOptions& options() const { return _options; }
    Form form() const { return _form; }
    // The bubble or the panel, with its shadow (and the bubble's tail).
    QWidget* frame() const;
    QRectF frameBox() const;
    QPlainTextEdit* input() const;
    QScrollArea* list() const { return _scroll; }
    // The cat beside the bubble or the panel.
    CatStill* cat() const { return _cat; }
    // The row of the user message with this id.
    QWidget* rowOf(const QString& id) const { return _keys.value(id); }
    // The open history panel, if any.
    QWidget* history() const { return _history; }

    void _send(QString text);
    void _showHistory();
    void _jumpToBottom();
    void _anchorMessage(QString id);
    // Closes the assistant (its route).
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Frame;
    class Entry;
    class Input;

    struct Row {
        QJsonObject message;
        QWidget* widget;
    };

    void buildFrame();
    QWidget* _chatHeader();
    void buildList();
    void syncRows();
    QWidget* _msg(const QJsonObject& message);
    // Empty colour: C.paper, read when painting.
    QWidget* _bubble(QWidget* content, ColorRef color = {});
    QWidget* buildWelcome();
    QWidget* buildBusyRow();
    QWidget* _inputRow();
    void refreshHeader();
    void refreshBusy();
    void place();
    void startEntry();
    void settleList();
    void repaintList();
    int anchorTarget(QWidget* row) const;
    void fitRoomBelow();

    AiOptions _options;
    AiPageState* _state = nullptr;
    Form _form = Form::Bubble;
    Frame* _frame = nullptr;
    Entry* _entryFx = nullptr;
    QVariantAnimation _entry;
    bool _entered = false;
    bool _firstFrame = false;
    QWidget* _header = nullptr;
    QPointer<QWidget> _title;
    QPointer<QWidget> _subtitle;
    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _column = nullptr;
    QPointer<QWidget> _welcome;
    QPointer<QWidget> _busyRow;
    // Blank room after the rows, so that the anchored question can reach its place with
    // the answer still to come; it shrinks as the answer fills it.
    QPointer<QWidget> _roomBelow;
    QString _anchored;
    QPointer<QWidget> _status;
    std::vector<Row> _rows;
    QHash<QString, QPointer<QWidget>> _keys;
    Input* _input = nullptr;
    CatStill* _cat = nullptr;
    QPointer<QWidget> _history;
    QVariantAnimation _anchor;
    bool _pressOutside = false;
};
