/*
 * Shows the assistant as a side panel or a speech bubble over a dimmed page and keeps it in step
 * with its AiPageState. Questions from the input, the example chips and autoSend go through
 * _send() to the state; its signals come back and rebuild the changed rows, the header and the
 * busy row, or move the list. place() is the one spot where the form, the frame, the entry
 * animation and the cat are positioned, and it runs on each resize and animation step. Scrolling
 * to a message waits for the next event loop turn, since new rows have no position until the
 * layout has run.
 */
#include "detail/ai_page.h"

#include "core/curves.h"
#include "core/json.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "detail/ai_found.h"
#include "detail/ai_history.h"
#include "detail/ai_parts.h"
#include "detail/ai_state.h"
#include "detail/ai_text.h"
#include "mascot/mascot.h"
#include "ui/card_parts.h"
#include "ui/copy_menu.h"
#include "ui/elided_label.h"
#include "ui/html_view.h"
#include "ui/icons.h"
#include "ui/routes.h"
#include "ui/spinner.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QCoreApplication>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kAccent = C::kBlue;
constexpr QRgb kErrorInk = C::kCoral;
constexpr QRgb kRetryFill = C::kYellow;
// Fixed rather than taken from the palette: the retry button's yellow is the same in both themes,
// so its text must stay dark in both.
constexpr QRgb kRetryInk = 0xFF15171C;
constexpr QRgb kOnAccent = 0xFFFFFFFF;
constexpr QRgb kShadow = 0xFF000000;
constexpr double kPanelDim = 0.12;
constexpr double kBubbleDim = 0.30;
constexpr double kPanelShadowAlpha = 0.16;
constexpr double kPanelMaxWidth = 410;
// The panel takes 32 % of the width up to kPanelMaxWidth; the cap of 410 is reached at a page
// width of about 1281.
constexpr double kPanelShare = 0.32;
constexpr double kPanelTop = 58;
constexpr double kPanelBottom = 28;
constexpr double kPanelSide = 96;
constexpr double kPanelRadius = 20;
constexpr double kPanelBorder = 2;
constexpr double kPanelShift = 20;
constexpr double kSoftBlur = 24;
constexpr double kSoftDrop = 10;
constexpr double kBubbleSide = 10;
constexpr double kBubbleTop = 8;
constexpr double kBubbleBottom = 166;  // 74 + 92 above the bottom edge
constexpr double kBubbleRadius = 24;
constexpr double kBubbleBorder = 2.5;
constexpr double kHardShadow = 4;
constexpr double kTailW = 24;
constexpr double kTailH = 16;
constexpr double kTailRight = 44;
// The bubble's scale when its entry begins; place() runs from here to 1.
constexpr double kGrowFrom = 0.2;
constexpr double kHistoryShare = 0.72;
constexpr double kHistoryMax = 286;
constexpr double kHistoryBubbleShare = 0.62;
constexpr double kHistoryBubbleMax = 270;
constexpr int kPanelCat = 78;
constexpr int kBubbleCat = 80;
constexpr int kBubbleCatBox = 85;
constexpr int kBubbleCatRight = 12;
constexpr int kBubbleCatBottom = 74;
constexpr int kPanelCatSide = 10;
constexpr int kPanelCatBottom = 30;
// An anchored question comes to rest this share of the viewport's height below its top: 40 pixels
// in a viewport 500 high.
constexpr double kAnchorAt = 0.08;
constexpr int kChipMin = 60;

const QStringList kMenuIcon = {QStringLiteral("M4 7h16M4 12h16M4 17h16")};
const QStringList kPlusIcon = {QStringLiteral("M12 5v14M5 12h14")};
const QStringList kCloseIcon = {QStringLiteral("M6 6l12 12M18 6L6 18")};
const QStringList kPlaneIcon = {QStringLiteral("M4 12 20 4l-6 16-3-7z")};

LineIcon* lineIcon(const QStringList& paths, ColorRef color, double size, double stroke) {
    auto* i = new LineIcon(paths, {}, std::move(color), size, stroke);
    i->setFixedSize(qRound(size), qRound(size));
    // Without this the icon would take the press meant for the button around it.
    i->setAttribute(Qt::WA_TransparentForMouseEvents);
    return i;
}

// A message without the field counts as no error.
bool isError(const QJsonObject& message) {
    return message.value(QStringLiteral("error")).toBool();
}

// A message box: 14 inside left and right, 11 above and below, rounded, outlined.
class MsgBubble : public QWidget {
public:
    // The fill is kept as a ColorRef and resolved while painting, so a palette colour given here
    // follows a change of theme without the row being rebuilt. _msg() counts on the 14 left and
    // right when it caps a bubble's width.
    MsgBubble(QWidget* content, ColorRef fill) : _fill(std::move(fill)) {
        setObjectName(QStringLiteral("aiBubble"));
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(14, 11, 14, 11);
        lay->setSpacing(0);
        lay->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintFramed(p, QRectF(rect()), 16, 2, _fill.get(C::paper), C::line);
    }

private:
    ColorRef _fill;
};

class InputBox : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintFramed(p, QRectF(rect()), 22, 2, C::bg, C::line);
    }
};

// The width a reply takes on one line per paragraph, so short replies get a narrow box.
int naturalWidth(const QString& html, double px) {
    // Lays the reply out in a throwaway document with no width set, so nothing wraps and the ideal
    // width is that of the longest line. Font size and margin have to match the view that shows
    // the text; rounding up keeps a fraction of a pixel from forcing a wrap.
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(ui::font(px, 400));
    doc.setHtml(html);
    return int(std::ceil(doc.idealWidth()));
}

}  // namespace

// Draws the bubble or the panel growing, shifting and fading in; a widget with children can
// only be transformed as a picture.
class AiPage::Entry : public QGraphicsEffect {
public:
    // Called by place() with the state of one animation step; update() asks for the redraw, as the
    // effect does not notice that its own fields have changed.
    void set(QTransform transform, double opacity) {
        _transform = transform;
        _opacity = opacity;
        update();
    }
    // The room is uneven because the bubble grows about a point at 90 % of its width on its lower
    // edge. At a scale of 1.1 it reaches 9 % of its width further left and 10 % of its height
    // further up, but only 1 % further right. What lies outside this rectangle may be clipped or
    // left behind on screen.
    QRectF boundingRectFor(const QRectF& rect) const override {
        // The ease-out-back curve overshoots a little beyond the widget's own box.
        return rect.adjusted(-rect.width() * 0.2, -rect.height() * 0.2, rect.width() * 0.1,
                             rect.height() * 0.1);
    }

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        // Fetches the frame with its children as one picture; `offset` receives where that picture
        // belongs, which is why it is drawn there and not at 0, 0.
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset);
        painter->save();
        painter->setOpacity(painter->opacity() * std::clamp(_opacity, 0.0, 1.0));
        // Combined with the painter's transform rather than replacing it, so the frame's place on
        // the page is kept.
        painter->setTransform(_transform, true);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    QTransform _transform;
    double _opacity = 1;
};

// The bubble or the panel: its shadow, its box and (bubble) its tail; the content lies in
// the box.
class AiPage::Frame : public QWidget {
public:
    Frame() { setObjectName(QStringLiteral("aiFrame")); }

    // Needs the layout to be installed already, since the margins are set on it; buildFrame()
    // therefore calls it last. The content is inset from the box, not from the widget: the
    // bubble's right margin is 4 for the shadow plus 10, its bottom margin 16 for the tail plus
    // 12.
    void setForm(Form form) {
        _form = form;
        const QMargins m = margins();
        if (layout())
            layout()->setContentsMargins(m.left() + 10, m.top() + 10, m.right() + 10, m.bottom() + 12);
        update();
    }
    // Room around the box for the shadow (and the tail).
    QMargins margins() const {
        if (_form == Form::SidePanel) {
            const int blur = int(kSoftBlur);
            return {blur, blur, blur, blur + int(kSoftDrop)};
        }
        return {0, 0, int(kHardShadow), int(kTailH)};
    }
    // The inverse of what place() does: it enlarges the box by margins() to get the widget's
    // geometry, and here they are taken off again. Both must use the same margins, or the painted
    // box moves away from frameBox(), which decides what counts as a tap outside.
    QRectF box() const { return QRectF(rect()).marginsRemoved(margins()); }
    bool showsTail = true;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF b = box();
        if (_form == Form::SidePanel) {
            QColor shadow = QColor::fromRgba(kShadow);
            shadow.setAlphaF(kPanelShadowAlpha);
            ui::paintSoftShadow(p, b, kPanelRadius, shadow, QPointF(0, kSoftDrop), kSoftBlur);
            ui::paintFramed(p, b, kPanelRadius, kPanelBorder, C::paper, C::line);
            return;
        }
        aiparts::paintShadowed(p, b, kBubbleRadius, kBubbleBorder, kHardShadow, C::paper);
        if (showsTail) paintTail(p, QRectF(b.right() - kTailRight - kTailW, b.bottom(), kTailW, kTailH));
    }

private:
    // A triangle hanging from the bubble's lower edge; a strip of the fill over its top
    // erases the bubble's outline there, so the two read as one shape.
    static void paintTail(QPainter& p, const QRectF& r) {
        const QColor fill = C::paper;
        QPainterPath tri;
        tri.moveTo(r.left(), r.top());
        tri.lineTo(r.left() + 0.7 * r.width(), r.bottom());
        tri.lineTo(r.right(), r.top());
        tri.closeSubpath();
        p.setBrush(fill);
        p.setPen(QPen(C::line, kBubbleBorder, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tri);
        // The strip runs from 3 above the bubble's lower edge to 1 below it, which covers the
        // outline of 2.5. It stops 1.5 short of either end so that the slanted sides of the
        // triangle still meet the bubble's outline. It has to be painted last.
        p.fillRect(QRectF(r.left() + 1.5, r.top() - 3, r.width() - 3, 4), fill);
    }

    Form _form = Form::Bubble;
};

// The input: Enter sends, at most 500 characters however they come in, 1 to 4 lines.
class AiPage::Input : public QPlainTextEdit {
public:
    std::function<void()> onSend;

    Input() {
        setObjectName(QStringLiteral("aiInput"));
        setFrameShape(QFrame::NoFrame);
        setFont(ui::font(15, 500));
        setPlaceholderText(QStringLiteral("想找什么软件？"));
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setTabChangesFocus(true);
        setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;border:none;}"));
        viewport()->setAutoFillBackground(false);
        // The input lies wholly inside its box's fill and paints that fill itself, so a
        // cursor blink repaints the input alone rather than every widget beneath it.
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        document()->setDocumentMargin(2);
        // The limit comes first, so the height is worked out from the text that stays.
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            keepLimit();
            fit();
        });
        fit();
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // Both Enter keys send; with Shift the event goes on to the base class, which puts in a
        // line break. The event is accepted without reaching the base class, so sending leaves no
        // empty line in the text.
        if (enter && !(e->modifiers() & Qt::ShiftModifier)) {
            e->accept();
            if (onSend) onSend();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent* e) override {
        QPalette pal = palette();
        // The colours are compared first because setPalette() itself causes another repaint;
        // setting it on each paint would keep the input repainting for ever. Reading them here
        // lets the text follow a change of theme.
        if (pal.color(QPalette::Text) != C::ink || pal.color(QPalette::PlaceholderText) != C::ink3) {
            pal.setColor(QPalette::Text, C::ink);
            pal.setColor(QPalette::PlaceholderText, C::ink3);
            pal.setColor(QPalette::Base, Qt::transparent);
            setPalette(pal);
        }
        // The viewport is marked opaque, so Qt does not clear it and this fill has to cover the
        // whole exposed area. The painter is a temporary that ends with the statement: the base
        // class opens its own on the same viewport, and only one may be active at a time.
        QPainter(viewport()).fillRect(e->rect(), C::bg);
        QPlainTextEdit::paintEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        QPlainTextEdit::resizeEvent(e);
        // Another width wraps the text differently, so the number of lines can change without an
        // edit. fit() sets the height only when it differs, which ends the round of resize and
        // fit.
        fit();
    }

private:
    // What went beyond the limit is taken out where it came in, so the text before and
    // after the cursor stays as it was.
    void keepLimit() {
        // characterCount() includes the document's closing paragraph mark, hence the 1 taken off.
        // Example with a limit of 500: 30 characters pasted at position 100 of a text of 480 leave
        // the cursor at 130 and an excess of 10, so positions 120 to 130 are removed and the old
        // text on both sides stays.
        const int excess = document()->characterCount() - 1 - kMaxInput;
        if (excess <= 0 || _trimming) return;
        // Removing text emits textChanged again, which leads back here; the flag makes that inner
        // call return at once.
        _trimming = true;
        QTextCursor c = textCursor();
        const int end = c.position();
        c.setPosition(std::max(0, end - excess));
        c.setPosition(end, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        // Text put in without a cursor at its end (setPlainText) is cut at the end instead.
        const int still = document()->characterCount() - 1 - kMaxInput;
        // After setPlainText() the cursor is at 0, so the first step has selected nothing and the
        // whole excess is still there.
        if (still > 0) {
            QTextCursor tail(document());
            tail.movePosition(QTextCursor::End);
            tail.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, still);
            tail.removeSelectedText();
        }
        _trimming = false;
    }
    void fit() {
        const QFontMetrics fm(font());
        int lines = 0;
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
            lines += b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
        // A block that has not been laid out counts as one line, so even an empty input has a
        // line's height. Beyond four lines the height stays and the text scrolls. With a line
        // spacing of 20, two lines give 2 * 20 + 4 + 4 = 48.
        lines = std::clamp(lines, 1, 4);
        const int h = lines * fm.lineSpacing() + 2 * int(document()->documentMargin()) + 4;
        if (h != height()) setFixedHeight(h);
    }

    bool _trimming = false;
};

// ---------------------------------------------------------------------------- geometry

AiPage::Form AiPage::formFor(bool desktopSidePanel, int width) {
    // Two conditions: the window must reach the minimum width, and the panel's share of it must
    // not be narrower than the narrowest panel allowed. When either fails the bubble is used, even
    // if the side panel was asked for.
    const bool roomy = width >= kSidePanelMin && kPanelShare * width >= kSidePanelNarrowest;
    return desktopSidePanel && roomy ? Form::SidePanel : Form::Bubble;
}

QRectF AiPage::panelRect(QSize area, bool catOnLeft) {
    // On a page of 1200 by 800 with the cat on the right the panel is 384 wide, starts at 1200 -
    // 96 - 384 = 720 and is 800 - 58 - 28 = 714 high. The 96 at the side leave room for the cat.
    // In a very low window the height stops at 0 instead of going negative.
    const double w = std::min(kPanelShare * area.width(), kPanelMaxWidth);
    const double left = catOnLeft ? kPanelSide : area.width() - kPanelSide - w;
    return {left, kPanelTop, w, std::max(0.0, area.height() - kPanelTop - kPanelBottom)};
}

QRectF AiPage::bubbleRect(QSize area) {
    // Desktops have no on-screen keyboard and no safe insets: the bubble always ends
    // 166 above the bottom, with its tail and cat below it.
    return {kBubbleSide, kBubbleTop, std::max(0.0, area.width() - 2 * kBubbleSide),
            std::max(0.0, area.height() - kBubbleTop - kBubbleBottom)};
}

// The history starts at the left and top edge of the panel or bubble and covers part of it. It
// repeats the sums of panelRect() and bubbleRect() and has to change with them. In a side panel
// 384 wide it takes 72 %, about 276, with 286 as the limit; over a bubble it takes 62 % of the
// window, at most 270.
QRectF AiPage::historyRect(Form form, QSize window, bool catOnLeft) {
    const double v = window.width();
    if (form == Form::SidePanel) {
        const double q = std::min(kPanelShare * v, kPanelMaxWidth);
        const double w = std::min(kHistoryShare * q, kHistoryMax);
        const double left = catOnLeft ? kPanelSide : v - kPanelSide - q;
        return {left, kPanelTop, w, std::max(0.0, window.height() - kPanelTop - kPanelBottom)};
    }
    const double w = std::min(kHistoryBubbleShare * v, kHistoryBubbleMax);
    return {kBubbleSide, kBubbleTop, w, std::max(0.0, window.height() - kBubbleTop - kBubbleBottom)};
}

Transition AiPage::transition() {
    Transition t;
    t.forwardMs = kRouteInMs;
    t.reverseMs = kRouteOutMs;
    t.opaque = false;
    // The route only fades the page in. Growing or sliding is left to startEntry(), which moves
    // the frame alone, so the dimmed ground and the cat stay in place.
    t.enter = [](double v, bool) {
        PageFrame f;
        f.opacity = Curves::interval(0.0, 0.4, v);
        return f;
    };
    return t;
}

const QStringList& AiPage::examples() {
    static const QStringList texts = {
        QStringLiteral("有没有免费好用的录屏软件？"),
        QStringLiteral("照片太模糊了，有什么能变清晰的？"),
        QStringLiteral("推荐几个最近 GitHub 上很火的 AI 项目"),
        QStringLiteral("有没有能替代 Photoshop 的开源软件？"),
        QStringLiteral("电脑 C 盘满了用什么清理？"),
        QStringLiteral("想在电脑上看 B 站不要广告"),
    };
    return texts;
}

// A tool that is not one of the three named ones reads as having looked at a repository.
QString AiPage::stepLine(const QJsonObject& step) {
    const QString tool = json::str(step, QStringLiteral("tool"));
    QString label = QStringLiteral("查看了仓库");
    if (tool == QLatin1String("search_site"))
        label = QStringLiteral("搜索了Brivane站内");
    else if (tool == QLatin1String("search_github"))
        label = QStringLiteral("搜索了 GitHub");
    else if (tool == QLatin1String("search_project_docs"))
        label = QStringLiteral("查找了官方文档与社区资料");
    return QStringLiteral("· ") + label + QStringLiteral("「") + json::str(step, QStringLiteral("query")) +
           QStringLiteral("」");
}

// ------------------------------------------------------------------------------- page

AiPage::AiPage(AiOptions options, QWidget* parent) : QWidget(parent), _options(std::move(options)) {
    setObjectName(QStringLiteral("aiPage"));
    _state = new AiPageState({.projectKey = _options.projectKey,
                              .projectTitle = _options.projectTitle,
                              .contextPrompt = _options.contextPrompt},
                             this);
    // The page has no final size yet, so this is a first choice that buildFrame() and the cat are
    // made with; place() corrects both once the real width is known.
    _form = formFor(_options.desktopSidePanel, width());
    buildFrame();
    _cat = new CatStill(_form == Form::SidePanel ? kPanelCat : kBubbleCat, CatMood::happy, this);
    _cat->setObjectName(QStringLiteral("aiCat"));
    _cat->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The rows are brought up to date first; the list is measured only a turn later, when they can
    // be laid out. That second step is needed only while a question is anchored: as the reply
    // below it grows, the empty room under the list has to shrink by as much.
    connect(_state, &AiPageState::changed, this, [this] {
        syncRows();
        refreshHeader();
        refreshBusy();
        if (!_anchored.isEmpty()) {
            QPointer<AiPage> self(this);
            QTimer::singleShot(0, this, [self] {
                if (!self) return;
                self->settleList();
                self->fitRoomBelow();
            });
        }
    });
    connect(_state, &AiPageState::statusChanged, this, [this] {
        if (auto* status = qobject_cast<ElidedLabel*>(_status.data())) status->setText(_state->status());
    });
    // The input is emptied on this signal and not in _send(), so the typed text stays until the
    // state reports the question as sent.
    connect(_state, &AiPageState::questionSent, this, [this](const QString& id) {
        _input->clear();
        _anchorMessage(id);
    });
    connect(_state, &AiPageState::jumpToBottom, this, [this] { _jumpToBottom(); });
    connect(_state, &AiPageState::toast, this, [this](const QString& text) { toast(this, text); });

    const QString prompt = _options.prompt.trimmed();
    if (!prompt.isEmpty()) {
        _input->setPlainText(prompt);
        // setPlainText() leaves the cursor at the start; typing should go on after the prompt.
        _input->moveCursor(QTextCursor::End);
    }

    _entry.setStartValue(0.0);
    _entry.setEndValue(1.0);
    // Each step only asks for a new placement; place() reads the current value from the animation
    // itself.
    connect(&_entry, &QVariantAnimation::valueChanged, this, [this] { place(); });
    connect(&_entry, &QVariantAnimation::finished, this, [this] {
        // Set before place(), which would otherwise take a visible page that is no longer
        // animating for one that has not begun and draw it at the start of its entry.
        _entered = true;
        place();
        repaintList();
    });
    _anchor.setEasingCurve(Curves::easeOut());
    connect(&_anchor, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _scroll->verticalScrollBar()->setValue(v.toInt());
        repaintList();
    });

    syncRows();
    refreshHeader();
    refreshBusy();
}

AiPage::~AiPage() {
    // The history lives on the root navigator; it has nothing to show once this goes.
    if (_history)
        if (Navigator* nav = Navigator::of(_history)) nav->remove(_history);
}

QWidget* AiPage::frame() const {
    return _frame;
}

QPlainTextEdit* AiPage::input() const {
    return _input;
}

// Worked out from the current size at each call. It serves both the placement of the frame and the
// test for taps outside it.
QRectF AiPage::frameBox() const {
    return _form == Form::SidePanel ? panelRect(size(), _options.catOnLeft) : bubbleRect(size());
}

void AiPage::buildFrame() {
    // The order matters: the header and the input row read _state, so it has to exist before this
    // runs, and setForm() comes last because it sets the margins of the layout made here.
    _frame = new Frame;
    _frame->setParent(this);
    auto* column = new QVBoxLayout(_frame);
    column->setSpacing(6);
    _header = _chatHeader();
    column->addWidget(_header);

    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("aiList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    _scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("aiListBody"));
    _column = new QVBoxLayout(body);
    _column->setContentsMargins(12, 8, 12, 16);
    _column->setSpacing(0);
    _scroll->setWidget(body);
    // The scroll area fills what it holds; the bubble's paper shows through instead.
    body->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);
    buildList();
    column->addWidget(_inputRow());
    _frame->setForm(_form);
}

// Called again by place() when the form changes, so it must not rely on being the first header. It
// points _title and _subtitle at the new labels, and refreshHeader() then has to fill the
// subtitle, which starts out empty.
QWidget* AiPage::_chatHeader() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("aiHeader"));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QPointer<AiPage> self(this);
    auto* history = new IconBtn({.icon = lineIcon(kMenuIcon, &C::ink, 20, 2.4),
                                 .onTap =
                                     [self] {
                                         if (self) self->_showHistory();
                                     },
                                 .size = 40});
    history->setObjectName(QStringLiteral("aiHistoryButton"));
    history->setToolTip(QStringLiteral("对话记录"));
    row->addWidget(history, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = ui::label(_state->projectName(), 16, 900, ColorRef::rgba(kAccent), 1);
    title->setObjectName(QStringLiteral("aiProjectName"));
    auto* subtitle = ui::label(QString(), 11.5, 500, &C::ink3, 1);
    subtitle->setObjectName(QStringLiteral("aiThreadTitle"));
    _title = title;
    _subtitle = subtitle;
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto* add = new IconBtn({.icon = lineIcon(kPlusIcon, &C::ink, 20, 2.6),
                             .onTap =
                                 [self] {
                                     if (self) self->_state->newThread();
                                 },
                             .size = 40});
    add->setObjectName(QStringLiteral("aiNewThread"));
    add->setToolTip(QStringLiteral("新对话"));
    row->addWidget(add, 0, Qt::AlignVCenter);
    auto* close = new IconBtn({.icon = lineIcon(kCloseIcon, &C::ink, 18, 2.4),
                               .onTap =
                                   [self] {
                                       if (self) self->dismiss();
                                   },
                               .size = _form == Form::SidePanel ? 38.0 : 40.0});
    close->setObjectName(QStringLiteral("aiClose"));
    close->setToolTip(QStringLiteral("关闭"));
    row->addWidget(close, 0, Qt::AlignVCenter);
    return w;
}

void AiPage::refreshHeader() {
    const QString title = _state->threadTitle();
    // The labels are reached through guarded pointers, and the cast of a null one gives null, so a
    // header that is being replaced is simply passed over.
    if (auto* t = qobject_cast<ElidedLabel*>(_title.data())) t->setText(_state->projectName());
    if (auto* s = qobject_cast<ElidedLabel*>(_subtitle.data()))
        s->setText(title.isEmpty() ? QStringLiteral("新对话") : title);
}

// Sets the order that syncRows() builds on: the welcome at index 0, then the messages, then the
// busy row, the room below and the stretch. A widget put in front of the welcome would shift each
// message row by one.
void AiPage::buildList() {
    _welcome = buildWelcome();
    _column->addWidget(_welcome);
    _busyRow = buildBusyRow();
    _column->addWidget(_busyRow);
    _roomBelow = new QWidget;
    _roomBelow->setFixedHeight(0);
    _column->addWidget(_roomBelow);
    _column->addStretch(1);
}

QWidget* AiPage::buildWelcome() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("aiWelcome"));
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(4, 18, 4, 8);
    column->setSpacing(10);
    auto* title = ui::label(QStringLiteral("你好，我是Brivane子"), 19, 900, &C::ink, 0);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(title);
    auto* text = ui::label(
        QStringLiteral(
            "告诉我你想用电脑或手机做什么，我从Brivane和 GitHub 上帮你找合适的开源软件，不懂技术也没关系。"),
        13.5, 400, &C::ink2, 0, 1.6);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(text);
    column->addSpacing(4);
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("aiExamples"));
    auto* flow = new cardparts::FlowLayout(0, 0, true, chips);
    QPointer<AiPage> self(this);
    for (const QString& example : examples()) {
        auto* chip = new PickChip({.label = example,
                                   .selected = false,
                                   .onTap =
                                       [self, example] {
                                           // The example is sent as it stands, past the input,
                                           // just as if it had been typed.
                                           if (self) self->_send(example);
                                       },
                                   .color = ColorRef::rgba(kAccent)});
        chip->setObjectName(QStringLiteral("aiExample"));
        // A chip wider than a narrow panel is cut short instead of widening the list.
        chip->setMinimumWidth(kChipMin);
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    return w;
}

QWidget* AiPage::buildBusyRow() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("aiBusy"));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 14);
    row->setSpacing(8);
    auto* cat = new CatStill(34, CatMood::normal);
    row->addWidget(cat, 0, Qt::AlignTop);
    auto* inner = new QWidget;
    auto* line = new QHBoxLayout(inner);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* status = ui::label(_state->status(), 14, 700, &C::ink2, 1);
    status->setObjectName(QStringLiteral("aiStatus"));
    _status = status;
    line->addWidget(status);
    line->addWidget(new Spinner(14), 0, Qt::AlignVCenter);
    row->addWidget(_bubble(inner), 0, Qt::AlignTop);
    row->addStretch(1);
    // Made once and hidden; refreshBusy() shows and hides it, so it stays behind the last message
    // without being moved.
    w->hide();
    return w;
}

QWidget* AiPage::_bubble(QWidget* content, ColorRef color) {
    return new MsgBubble(content, std::move(color));
}

// Makes the row for one message and does not change it later; a changed message gets a new row
// from syncRows(). A question is registered in _keys on the way, so that _anchorMessage() can find
// its row by id. Replies are not registered.
QWidget* AiPage::_msg(const QJsonObject& message) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setSpacing(8);
    const QString content = json::str(message, QStringLiteral("content"));
    if (json::str(message, QStringLiteral("role")) == QLatin1String("user")) {
        w->setObjectName(QStringLiteral("aiUserRow"));
        row->setContentsMargins(50, 0, 0, 12);
        auto* text = ui::label(content, 15, 500, ColorRef::rgba(kOnAccent), 0, 1.5);
        text->setObjectName(QStringLiteral("aiUserText"));
        row->addStretch(1);
        row->addWidget(_bubble(text, ColorRef::rgba(kAccent)), 0, Qt::AlignRight | Qt::AlignTop);
        QString key = json::str(message, QStringLiteral("id"));
        // A question without an id is filed under the hash of its text, so it has a key too. Two
        // such questions with the same text share one key, and the row made last holds it.
        if (key.isEmpty()) key = QString::number(qHash(content));
        _keys.insert(key, w);
        return w;
    }
    w->setObjectName(QStringLiteral("aiReplyRow"));
    row->setContentsMargins(0, 0, 0, 14);
    row->addWidget(new CatStill(38, CatMood::normal), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    for (const QJsonValue& step : json::arr(message, QStringLiteral("steps"))) {
        auto* line = ui::label(stepLine(step.toObject()), 12, 500, &C::ink3, 0);
        line->setObjectName(QStringLiteral("aiStep"));
        column->addWidget(line);
        column->addSpacing(4);
    }
    // An error changes three things further down: the text colour, a retry button inside the
    // bubble, and the reply text not being used as a source of repositories.
    const bool error = isError(message);
    const QString html = ai::md(content);
    QPointer<AiPage> self(this);
    auto* text = new HtmlView({.html = html,
                               .fontPx = 15,
                               .lineHeight = 1.65,
                               .color = error ? ColorRef::rgba(kErrorInk) : ColorRef(&C::ink),
                               .onLink = [self](QString url) {
                                   if (self) routes::openUrl(self, url);
                               }});
    text->setObjectName(QStringLiteral("aiReplyText"));
    bvTextMenu(text);
    auto* inner = new QWidget;
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(0, 0, 0, 0);
    innerColumn->setSpacing(0);
    innerColumn->addWidget(text);
    if (error) {
        innerColumn->addSpacing(8);
        auto* retry = new PillBtn({.label = QStringLiteral("重新发送"),
                                   .color = ColorRef::rgba(kRetryFill),
                                   .textColor = ColorRef::rgba(kRetryInk),
                                   .onTap =
                                       [self] {
                                           if (self) self->_state->retry();
                                       },
                                   .height = 34});
        retry->setObjectName(QStringLiteral("aiRetry"));
        innerColumn->addWidget(retry, 0, Qt::AlignLeft);
    }
    auto* bubble = _bubble(inner);
    // A short reply keeps a narrow box; the retry button needs its own room.
    const int natural = std::max(naturalWidth(html, 15), error ? 120 : 0);
    // 28 is the bubble's own padding of 14 left and right, and 4 are to spare. A reply 60 wide
    // gets at most 92; an error counts as at least 120 wide and so gets no less than 152, which
    // leaves space for the button. Longer replies are held by the list's width and wrap.
    bubble->setMaximumWidth(natural + 28 + 4);
    auto* bubbleRow = new QHBoxLayout;
    bubbleRow->setSpacing(0);
    // The bubble has the only stretch in the row, so it grows up to its maximum width and the rest
    // stays empty on its right.
    bubbleRow->addWidget(bubble, 1);
    bubbleRow->addStretch(0);
    column->addLayout(bubbleRow);
    const QJsonArray apps = json::arr(message, QStringLiteral("apps"));
    const QJsonArray repos = ai::reposWithReplyLinks(apps, json::arr(message, QStringLiteral("repos")),
                                                     error ? QString() : content);
    // The gap and the card are left out together when the reply names nothing.
    if (!apps.isEmpty() || !repos.isEmpty()) {
        column->addSpacing(10);
        column->addWidget(new AiFound(apps, repos));
    }
    row->addLayout(column, 1);
    return w;
}

// Keeps the longest run of rows from the top whose messages are unchanged and rebuilds what
// follows. With rows A, B, C and messages A, B2, C only A stays; C is made again although it is
// the same, because rows are compared by position.
void AiPage::syncRows() {
    const QJsonArray messages = _state->messages();
    // Rows that show the same messages stay, with the state of their result cards.
    size_t same = 0;
    while (same < _rows.size() && qsizetype(same) < messages.size() &&
           _rows[same].message == messages.at(qsizetype(same)).toObject())
        ++same;
    for (size_t i = same; i < _rows.size(); ++i) {
        QWidget* w = _rows[i].widget;
        // Keys that lead to a removed row go before the new rows are made, so a new row for the
        // same question can take its key. Keys whose widget has already gone are dropped on the
        // same pass.
        for (auto it = _keys.begin(); it != _keys.end();)
            it = it.value() == w || !it.value() ? _keys.erase(it) : std::next(it);
        // Hidden at once so that the layout gives it no more room, but deleted later: the change
        // may come from a button inside this very row, such as retry, whose handler is still
        // running.
        w->hide();
        w->deleteLater();
    }
    _rows.resize(same);
    for (qsizetype i = qsizetype(same); i < messages.size(); ++i) {
        const QJsonObject m = messages.at(i).toObject();
        QWidget* w = _msg(m);
        // The welcome holds index 0, so message i goes to 1 + i. Rows waiting for their deletion
        // are pushed down behind the new ones and do not disturb the count.
        _column->insertWidget(int(1 + i), w);
        _rows.push_back({m, w});
    }
    if (_welcome) _welcome->setVisible(messages.isEmpty());
}

void AiPage::refreshBusy() {
    const bool busy = _state->busy();
    if (_busyRow) _busyRow->setVisible(busy);
    if (auto* status = qobject_cast<ElidedLabel*>(_status.data())) status->setText(_state->status());
    // The cat looks happy only while no answer is being worked on. place() calls this after making
    // a new cat, which starts out happy in any case.
    if (_cat) _cat->setMood(busy ? CatMood::normal : CatMood::happy);
}

QWidget* AiPage::_inputRow() {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(2, 4, 2, 0);
    row->setSpacing(8);
    auto* box = new InputBox;
    box->setObjectName(QStringLiteral("aiInputBox"));
    auto* boxLay = new QHBoxLayout(box);
    boxLay->setContentsMargins(14, 8, 10, 8);
    _input = new Input;
    QPointer<AiPage> self(this);
    // Enter and the send button hand over the same plain text; whether it is sent is up to the
    // state.
    _input->onSend = [self] {
        if (self) self->_send(self->_input->toPlainText());
    };
    boxLay->addWidget(_input);
    row->addWidget(box, 1, Qt::AlignBottom);
    auto* planeBox = new QWidget;
    planeBox->setFixedSize(40, 38);
    auto* planeLay = new QVBoxLayout(planeBox);
    planeLay->setContentsMargins(0, 0, 0, 0);
    planeLay->addWidget(lineIcon(kPlaneIcon, ColorRef::rgba(kOnAccent), 19, 2), 0, Qt::AlignCenter);
    auto* send = new Brutal({.child = planeBox,
                             .color = ColorRef::rgba(kAccent),
                             .radius = 22,
                             .depth = 3,
                             .border = 2,
                             .onTap = [self] {
                                 if (self) self->_send(self->_input->toPlainText());
                             }});
    send->setObjectName(QStringLiteral("aiSend"));
    send->setToolTip(QStringLiteral("发送"));
    row->addWidget(send, 0, Qt::AlignBottom);
    return w;
}

// The single way in for typed text, examples and autoSend. The page changes nothing itself; it
// waits for the signals that send() sets off.
void AiPage::_send(QString text) {
    _state->send(std::move(text));
}

void AiPage::_showHistory() {
    Navigator* root = Navigator::rootOf(this);
    // One history at a time: while it is open, another tap on the button does nothing.
    if (!root || _history) return;
    // Measured where it is shown: the root navigator's pages begin below the title bar.
    const QRectF box = historyRect(_form, root->pageArea().size(), _options.catOnLeft);
    auto* panel = new AiHistory(_state, box);
    _history = panel;
    // The box and the width come from the same page area, as the transition works out its slide as
    // a fraction of that width.
    root->push(panel, AiHistory::transition(_form, box, root->pageArea().width()));
}

// A layout normally runs only when its posted request is delivered. Handing out the pending
// requests now makes row positions, the size hint and the scroll bar's maximum valid for the lines
// that follow.
void AiPage::settleList() {
    // Rows added since the last turn get their place before the list is measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void AiPage::repaintList() {
    // The list scrolls by moving pixels; while the page or the bubble is drawn through an
    // effect (the route's fade, the entry), moved pixels can leave stale copies behind.
    _scroll->viewport()->update();
}

// Ends any anchoring: with no anchored question the room below shrinks to 0, so the bottom is the
// end of the real content. That must be laid out before the maximum is read, or the list would
// stop at the old end.
void AiPage::_jumpToBottom() {
    QPointer<AiPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->_anchored.clear();
        self->fitRoomBelow();
        self->settleList();
        QScrollBar* bar = self->_scroll->verticalScrollBar();
        bar->setValue(bar->maximum());
        self->repaintList();
    });
}

// Scrolls a question that was just sent to near the top, leaving the space under it for the reply.
// It waits a turn for the row to exist and gives up quietly if there is none for the id, keeping
// the previous anchor.
void AiPage::_anchorMessage(QString id) {
    QPointer<AiPage> self(this);
    QTimer::singleShot(0, this, [self, id] {
        if (!self) return;
        self->settleList();
        QWidget* row = self->_keys.value(id);
        if (!row) return;
        self->_anchored = id;
        // Comes before the maximum is read: a question at the end of the list can only move up if
        // there is enough below it. The second layout pass makes the scroll bar take in the new
        // room.
        self->fitRoomBelow();
        self->settleList();
        QScrollBar* bar = self->_scroll->verticalScrollBar();
        // The first question lies so near the top that its target can be negative; it is held at
        // 0.
        const int target = std::clamp(self->anchorTarget(row), 0, bar->maximum());
        // Stopped before the values are changed, so a scroll still under way for an earlier
        // question does not carry on towards the new target.
        self->_anchor.stop();
        self->_anchor.setStartValue(bar->value());
        self->_anchor.setEndValue(target);
        self->_anchor.setDuration(timescale::ms(kAnchorMs));
        // At a time scale of 0 nothing is animated; the list is set to the target directly.
        if (self->_anchor.duration() <= 0) {
            bar->setValue(target);
            self->repaintList();
            return;
        }
        self->_anchor.start();
    });
}

// The scroll value that puts the row 8 % of the viewport below its top: a row at 900 in a viewport
// 500 high gives 900 - 40 = 860.
int AiPage::anchorTarget(QWidget* row) const {
    return row->y() - int(std::round(kAnchorAt * _scroll->viewport()->height()));
}

// Keeps an empty strip under the list just high enough for the anchored row to reach its target.
// With a target of 860, a viewport of 500 and content of 1000 the strip is 860 + 500 - 1000 = 360,
// and the furthest scroll position is then exactly 860. As the reply grows to 1200 it shrinks to
// 160, and from 1360 on it is 0.
void AiPage::fitRoomBelow() {
    if (!_roomBelow) return;
    QWidget* row = _anchored.isEmpty() ? nullptr : _keys.value(_anchored).data();
    int room = 0;
    if (row) {
        // The list's own height without the room, against where the row must be able to go.
        const int natural = _column->sizeHint().height() - _roomBelow->height();
        room = std::max(0, anchorTarget(row) + _scroll->viewport()->height() - natural);
    }
    // Set only on a real difference, so an unchanged height does not start another layout pass.
    if (room != _roomBelow->height()) _roomBelow->setFixedHeight(room);
}

// Used by the close button and by a tap outside; without a navigator nothing happens.
void AiPage::dismiss() {
    if (Navigator* nav = Navigator::of(this)) nav->remove(this);
}

// ----------------------------------------------------------------------------- layout

void AiPage::startEntry() {
    _entry.stop();
    // Cleared before the start, so that place() shows the frame in its first state and not in its
    // final one while the animation has yet to run.
    _entered = false;
    _entry.setEasingCurve(Curves::easeOutBack());
    _entry.setDuration(timescale::ms(_form == Form::SidePanel ? kPanelInMs : kBubbleInMs));
    _entry.start();
    // Puts the frame into its first state at once instead of leaving it full size until the first
    // step.
    place();
}

void AiPage::place() {
    const Form form = formFor(_options.desktopSidePanel, width());
    // The form can change while the page is open, when the window is made wider or narrower. What
    // depends on it is replaced here: the frame's margins, the header and the cat. The rows and
    // the input stay, so neither the scrolled messages nor the typed text is lost.
    if (form != _form) {
        _form = form;
        _frame->setForm(form);
        // The close button's size belongs to the form.
        QWidget* old = _header;
        _header = _chatHeader();
        // The layout hands back the old widget's item, which is ours to delete.
        delete static_cast<QBoxLayout*>(_frame->layout())->replaceWidget(old, _header);
        old->hide();
        // Deleted later rather than now, as the resize may have reached this code while one of its
        // widgets is still in use.
        old->deleteLater();
        refreshHeader();
        delete _cat;
        _cat = new CatStill(form == Form::SidePanel ? kPanelCat : kBubbleCat, CatMood::happy, this);
        _cat->setObjectName(QStringLiteral("aiCat"));
        _cat->setAttribute(Qt::WA_TransparentForMouseEvents);
        _cat->show();
        refreshBusy();
    }
    const QRectF box = frameBox();
    const QMargins m = _frame->margins();
    // The widget is larger than the box by the room for the shadow and the tail; Frame::box()
    // takes the same margins off again when painting.
    _frame->setGeometry(box.toAlignedRect().marginsAdded(m));
    const bool running = _entry.state() == QAbstractAnimation::Running;
    // While the entry runs its value counts. Otherwise the frame is in its final state once
    // entered or while the page is hidden, and in its first state when the page is visible but the
    // entry has not started, which avoids a flash at full size.
    const double v = running ? _entry.currentValue().toDouble() : (_entered || !isVisible() ? 1.0 : 0.0);
    QTransform t;
    double opacity = 1;
    if (form == Form::SidePanel) {
        const double towardsCat = _options.catOnLeft ? -1 : 1;
        // The panel begins 20 pixels nearer the cat and moves away from it into place. The curve
        // can pass 1, which carries the panel slightly too far and back, so the opacity is limited
        // while the shift is not.
        t.translate(towardsCat * kPanelShift * (1 - v), 0);
        opacity = std::clamp(v, 0.0, 1.0);
    } else {
        // About the point at 90 % of the bubble's width on its lower edge.
        const QPointF anchor(m.left() + 0.9 * box.width(), m.top() + box.height());
        const double s = kGrowFrom + (1 - kGrowFrom) * v;
        // Moves the anchor to the origin, scales and moves it back, which reads in reverse because
        // the last call is the first applied to a point. The anchor stays where it is while the
        // bubble grows from 0.2 (v = 0) to full size (v = 1).
        t.translate(anchor.x(), anchor.y());
        t.scale(s, s);
        t.translate(-anchor.x(), -anchor.y());
    }
    // An effect, even a disabled one, repaints what lies beneath the frame at every update
    // inside it (a cursor blink repaints the page under the panel): it is there only while
    // the frame moves or fades.
    if (t.isIdentity() && opacity >= 0.999) {
        // The widget deletes its effect when another or none is set, so the pointer has to be
        // cleared with it.
        if (_entryFx) _frame->setGraphicsEffect(nullptr);
        _entryFx = nullptr;
    } else {
        if (!_entryFx) {
            _entryFx = new Entry;
            _frame->setGraphicsEffect(_entryFx);
        }
        _entryFx->set(t, opacity);
    }
    if (form == Form::SidePanel) {
        const int x = _options.catOnLeft ? kPanelCatSide : width() - kPanelCatSide - _cat->width();
        _cat->move(x, height() - kPanelCatBottom - _cat->height());
    } else {
        // The cat stands on the lower edge of an 85 high box that ends 74 above the page's bottom.
        // On a page 700 high the box begins at 541, and a cat 80 high is moved to 546 and ends at
        // 626.
        const int boxTop = height() - kBubbleCatBottom - kBubbleCatBox;
        _cat->move(width() - kBubbleCatRight - kBubbleCat, boxTop + (kBubbleCatBox - _cat->height()));
    }
    _cat->raise();
    update();
}

void AiPage::resizeEvent(QResizeEvent*) {
    place();
}

void AiPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The entry, the focus and autoSend belong to the first showing only; when the page is hidden
    // and shown again it keeps its state.
    if (_firstFrame) return;
    _firstFrame = true;
    startEntry();
    QPointer<AiPage> self(this);
    // Left to the next turn, so that the page is on show before it takes the focus and before a
    // question is sent. The text is read from the input, where the prompt has been trimmed and
    // held to the length limit.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->_input->setFocus();
        if (self->_options.autoSend && !self->_options.prompt.trimmed().isEmpty())
            self->_send(self->_input->toPlainText());
        self->_jumpToBottom();
    });
}

void AiPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor dim = QColor::fromRgba(kShadow);
    // The bubble dims what is beneath it more strongly than the side panel. The page has no
    // background of its own, so this fill is the whole ground.
    dim.setAlphaF(_form == Form::SidePanel ? kPanelDim : kBubbleDim);
    p.fillRect(rect(), dim);
}

void AiPage::mousePressEvent(QMouseEvent* event) {
    // Accepted so that a press on the dimmed ground does not go on to a parent widget. Presses
    // that the frame's children leave unused also arrive here, hence the test against the box.
    event->accept();
    _pressOutside = event->button() == Qt::LeftButton && !frameBox().contains(event->position());
}

void AiPage::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const bool outside = !frameBox().contains(event->position());
    // A tap closes the page only if the left button went down and came up outside the box, so a
    // drag that leaves or enters it does not. The exchange stands first in the condition, so the
    // flag is cleared on each release whatever the other tests say.
    if (std::exchange(_pressOutside, false) && outside && event->button() == Qt::LeftButton) dismiss();
}
