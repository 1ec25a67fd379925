/*
 * Shows a cat that springs in from the right edge with a speech bubble about one repository.
 * explainRepo creates an ExplainOverlay, which asks the API for the text when the repository's map
 * holds none, then rebuilds the bubble and stores the answer in that map. The animation _in runs
 * forwards to open and backwards to close, and place() turns its value into positions, scale and
 * opacity on each step. When the backward run finishes, the close callback hides and deletes the
 * overlay. The bubble's buttons dismiss the overlay first and then act through the caller's
 * widget, one of them by opening a ReadmeSheet that loads its own text.
 */
#include "catalog/explain.h"

#include "catalog/cards.h"
#include "catalog/explain_logic.h"
#include "catalog/repo_card.h"
#include "core/api.h"
#include "core/curves.h"
#include "core/json.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "mascot/mascot.h"
#include "ui/card_parts.h"
#include "ui/copy_menu.h"
#include "ui/elided_label.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/routes.h"
#include "ui/sheet.h"
#include "ui/spinner.h"
#include "ui/ui.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

constexpr QRgb kName = C::kBlue;
constexpr QRgb kToGithub = C::kBlue;
constexpr QRgb kToApp = C::kTeal;
// Only the colour part matters: paintEvent replaces the alpha with kDimOpacity times the progress
// of the entry.
constexpr QRgb kDim = 0xFF000000;
constexpr double kDimOpacity = 0.28;
constexpr int kInMs = 520;
// Set on the animation unscaled; the time scale only decides whether the loop starts at all.
constexpr int kLifeMs = 4000;
constexpr int kZapMs = 700;
constexpr int kZapDelayMs = 300;
constexpr double kCatW = 84;
constexpr double kCatH = 89;
constexpr double kBottom = 74;  // above the window's bottom edge (no safe inset on desktop)
constexpr double kBubbleMaxW = 340;
// The box ends 74 + 96 = 170 px above the window's bottom edge. The resting cat's top is at 74 +
// 89 = 163 px and the tail reaches down to 156 px, so it overlaps the cat's rectangle a little.
constexpr double kBubbleLift = 96;
constexpr double kShadow = 4;
constexpr double kTailW = 24;
constexpr double kTailH = 16;
// How far the tail hangs below the box: kTailH less the 2 px by which paintEvent starts it inside
// the box. Change the three together.
constexpr double kTailDrop = 14;
// Puts the tip 34 + 0.3 × 24 = 41.2 px left of the box's right edge, near the middle of the 84 px
// wide cat, which rests on the same right margin.
constexpr double kTailInset = 34;
constexpr double kOutline = 2.5;
// Share of the window's height that the sheet's content may take, its head included.
constexpr double kReadmeMaxHeight = 0.72;
constexpr int kReadmeSpinner = 26;
constexpr int kReadmeSpinGap = 12;
constexpr int kReadmeHeadingGap = 10;
// Headings of the first, second and every further level.
constexpr double kReadmeHeadingPx[] = {20, 17, 15.5};

ExplainWait g_wait;

QCoro::Task<> realWait(int ms) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(timescale::ms(ms)));
}

// The hook is looked up on each call, so a replacement applies from the next wait on.
QCoro::Task<> waitFor(int ms) {
    if (g_wait) return g_wait(ms);
    return realWait(ms);
}

// Draws the bubble scaled about the bottom-right corner of its box and faded, while it
// springs in and out; a widget with children cannot be scaled any other way.
class ScaleFade : public QGraphicsEffect {
public:
    // `anchor` is in the bubble's own coordinates and stays fixed while the rest scales around it.
    void set(double scale, double opacity, QPointF anchor) {
        _scale = scale;
        _opacity = opacity;
        _anchor = anchor;
        // At rest the effect is off, so the bubble paints directly instead of through a pixmap.
        // The tolerances absorb rounding at the end of the spring.
        setEnabled(std::abs(scale - 1) > 1e-3 || opacity < 0.999);
        update();
    }
    // Qt limits painting and repainting to this rectangle. A margin of 0.2 covers a scale of up to
    // 1.2, which place() reaches when spring() returns 1.5.
    QRectF boundingRectFor(const QRectF& rect) const override {
        // The spring overshoots: room to grow up and to the left of the anchor.
        return rect.adjusted(-rect.width() * 0.2, -rect.height() * 0.2, 0, 0);
    }

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        // `offset` receives the place of the pixmap's top-left corner, which need not be the
        // origin.
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        painter->save();
        painter->setOpacity(_opacity);
        // Moves the anchor to the origin, scales, and moves back. With the anchor at (340, 100)
        // and a scale of 0.6, the point (0, 0) lands at (136, 40).
        painter->translate(_anchor);
        painter->scale(_scale, _scale);
        painter->translate(-_anchor);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    double _scale = 1;
    double _opacity = 1;
    QPointF _anchor;
};

// A close cross without a box.
class CloseCross : public QWidget {
public:
    explicit CloseCross(std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("explainClose"));
        setToolTip(QStringLiteral("关闭"));
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        LineIcon::paint(p, QRectF(5, 5, 20, 20), {QStringLiteral("M6 6l12 12M18 6L6 18")}, {}, C::ink3, 2);
    }
    // Accepting the press makes the cross receive the release too; an ignored press would go on to
    // the bubble, which swallows it.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The release can arrive from outside the cross, so dragging off it before letting go
        // cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

// The speech bubble: a box with a hard shadow and a tail towards the cat below it.
class Bubble : public QWidget {
public:
    Bubble() {
        setObjectName(QStringLiteral("explainBubble"));
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // The box, without its shadow and tail.
    QRectF box() const { return QRectF(0, 0, width() - kShadow, height() - kTailDrop); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the path, so insetting by half its width keeps the whole outline
        // inside the box.
        const QRectF b = box().adjusted(kOutline / 2, kOutline / 2, -kOutline / 2, -kOutline / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(C::line);
        p.drawRoundedRect(b.translated(kShadow, kShadow), 20, 20);
        p.setPen(QPen(C::line, kOutline));
        p.setBrush(C::paper);
        p.drawRoundedRect(b, 20, 20);
        // The tail: a triangle whose top edge is hidden under a strip of the fill, so it
        // runs into the box's outline.
        const QRectF t(box().right() - kTailInset - kTailW, box().bottom() - 2, kTailW, kTailH);
        QPainterPath tail;
        tail.moveTo(t.topLeft());
        tail.lineTo(t.left() + 0.7 * t.width(), t.bottom());
        tail.lineTo(t.topRight());
        tail.closeSubpath();
        QPen pen(C::line, kOutline);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(C::paper);
        p.drawPath(tail);
        p.fillRect(QRectF(t.left() + 1.5, t.top() - 3, t.width() - 3, 4), C::paper);
    }
    // Clicks on the bubble's surface stop here; passed on to the overlay, they would dismiss it.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
};

// The README translated into Chinese, in a sheet.
class ReadmeSheet : public QWidget {
public:
    // `repo` is the request path made by explain::readmePath, and load() hands it to the API
    // unchanged.
    ReadmeSheet(QString repo, QString name) : _repo(std::move(repo)) {
        setObjectName(QStringLiteral("readmeSheet"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        auto* catBox = new QWidget;
        catBox->setFixedSize(34, 36);
        auto* cat = new CatStill(34, CatMood::happy, catBox);
        cat->move(0, 0);
        head->addWidget(catBox, 0, Qt::AlignVCenter);
        auto* title = ui::label(name + QStringLiteral(" 中文说明"), 18, 900, &C::ink, 1);
        title->setObjectName(QStringLiteral("readmeTitle"));
        head->addWidget(title, 1, Qt::AlignVCenter);
        column->addLayout(head);
        column->addSpacing(12);
        _waiting =
            ui::label(QStringLiteral("Brivane子正在读英文说明，稍等十几秒…"), 14, 700, &C::ink2, 0, 1.5);
        _waiting->setObjectName(QStringLiteral("readmeWaiting"));
        _waiting->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        _waitingRow = new QWidget;
        auto* w = new QVBoxLayout(_waitingRow);
        w->setContentsMargins(0, 24, 0, 24);
        w->setSpacing(kReadmeSpinGap);
        // The answer can take a quarter of a minute: the spinner shows it is on its way.
        _spinner = new Spinner(kReadmeSpinner);
        _spinner->setObjectName(QStringLiteral("readmeSpinner"));
        w->addWidget(_spinner, 0, Qt::AlignHCenter);
        w->addWidget(_waiting);
        column->addWidget(_waitingRow);
        _text = new QTextEdit;
        _text->setObjectName(QStringLiteral("readmeText"));
        _text->setReadOnly(true);
        _text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        _text->setFrameShape(QFrame::NoFrame);
        _text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _text->viewport()->setAutoFillBackground(false);
        _text->setStyleSheet(QStringLiteral("QTextEdit{background:transparent;}"));
        _text->setFont(ui::font(14.5, 400));
        // Hidden text stands for "waiting or failed": heightForWidth reads this state to choose
        // what to measure.
        _text->hide();
        bvTextMenu(_text);
        column->addWidget(_text, 1);
        // Comes last because the coroutine starts running at once, and what it touches after the
        // answer must exist by then.
        load();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // The cat's 36 px and the spacing of 12 below it, as set in the constructor; the 48
        // further down is the waiting row's top and bottom margin. These numbers have to change
        // together.
        const int head = 36 + 12;
        // isHidden() reports the explicit hide() and not whether the sheet is on screen, so the
        // height is right before the first show as well.
        if (_text->isHidden())
            return head + 48 + _waiting->heightForWidth(width) +
                   (_spinner->isHidden() ? 0 : kReadmeSpinner + kReadmeSpinGap);
        QTextDocument* doc = _text->document();
        // The document must be laid out at the asked width before its height means anything.
        doc->setTextWidth(std::max(1, width - 8));
        const int natural = int(std::ceil(doc->size().height())) + 8;
        const int screenH = window() ? window()->height() : 760;
        // In a window 1000 px high the content may take 720 px, which leaves 672 for the text;
        // longer text scrolls inside the editor. The floor of 120 keeps some text visible in a
        // very low window.
        return head + std::min(natural, std::max(120, int(screenH * kReadmeMaxHeight) - head));
    }
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    QCoro::Task<> load() {
        // The sheet can be closed while the request is under way. Until `self` has been checked
        // after the await, only locals may be used, which is why the handlers below write to
        // `failure` and not to the label.
        QPointer<ReadmeSheet> self(this);
        std::optional<QString> text;
        QString failure;
        try {
            // Awaited apart.
            QCoro::Task<QJsonValue> request = Api::I().get(_repo);
            const QJsonValue answer = co_await std::move(request);
            // Thrown into the handler below, so an answer of the wrong shape is shown in the same
            // way as a failed request.
            if (!answer.isObject()) throw ApiError(QStringLiteral("说明的格式不对，稍后再试"));
            text = json::str(answer.toObject(), QStringLiteral("text"));
        } catch (const ApiError& e) {
            failure = e.message;
        } catch (const std::exception&) {
            failure = QStringLiteral("说明没能读出来，稍后再试");
        }
        if (!self) co_return;
        // `text` is unset only after a failure. The waiting label then carries the message and no
        // text view appears.
        if (!text) {
            _spinner->hide();
            _waiting->setText(failure);
            updateGeometry();
            co_return;
        }
        showText(*text);
    }

    void showText(const QString& text) {
        // Built line by line as plain text; headings take a larger, heavier face.
        _text->clear();
        QTextCursor at(_text->document());
        bool first = true;
        // Starts true so that a heading on the first line gets no margin above it.
        bool afterBlank = true;
        for (const explain::ReadmeLine& line : explain::readmeLines(text)) {
            QTextBlockFormat block;
            QTextCharFormat chars;
            chars.setForeground(C::ink);
            if (line.level == 0) {
                block.setLineHeight(170, QTextBlockFormat::ProportionalHeight);
                chars.setFont(ui::font(14.5, 400));
            } else {
                block.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
                // A blank line above already sets the heading apart.
                block.setTopMargin(afterBlank ? 0 : kReadmeHeadingGap);
                block.setHeadingLevel(line.level);
                // Levels 1 and 2 have their own sizes; 3 to 6 share the last entry, as min(level,
                // 3) - 1 stops at index 2.
                chars.setFont(ui::font(kReadmeHeadingPx[std::min(line.level, 3) - 1], 900));
            }
            // An empty document already holds one block. Formatting that one for the first line
            // avoids an empty line at the top, which insertBlock would leave.
            if (first) {
                at.setBlockFormat(block);
                at.setBlockCharFormat(chars);
            } else {
                at.insertBlock(block, chars);
            }
            at.insertText(line.text, chars);
            first = false;
            // Only blank plain lines count; a heading without a title does not.
            afterBlank = line.level == 0 && line.text.trimmed().isEmpty();
        }
        // Written in from the start, the view stays at the top.
        _text->moveCursor(QTextCursor::Start);
        _text->verticalScrollBar()->setValue(0);
        _waitingRow->hide();
        _text->show();
        updateGeometry();
    }

    QString _repo;
    ElidedLabel* _waiting = nullptr;
    Spinner* _spinner = nullptr;
    QWidget* _waitingRow = nullptr;
    QTextEdit* _text = nullptr;
};

class ExplainOverlay;
// Stays set while the exit animation plays, and becomes null when the close callback runs or the
// overlay is destroyed.
QPointer<ExplainOverlay> g_entry;

// Paints the dimming and the cat itself and holds the bubble as a child widget. Positions are
// computed afresh from the animations' current values, so place() can be called at any time once
// the bubble and its effect exist.
class ExplainOverlay : public QWidget {
public:
    ExplainOverlay(RepoMap repo, QWidget* parentContext) : _repo(std::move(repo)), _parent(parentContext) {
        setObjectName(QStringLiteral("explainOverlay"));
        setAttribute(Qt::WA_TranslucentBackground);
        _talk = json::str(*_repo, QStringLiteral("talk"));
        _cat = json::str(*_repo, QStringLiteral("cat"));
        // Esc closes the bubble before the shell's own handler would go back a page beneath it.
        qApp->installEventFilter(this);
        _bubble = new Bubble;
        _bubble->setParent(this);
        _effect = new ScaleFade;
        _bubble->setGraphicsEffect(_effect);
        // Needs _bubble and _effect to be set, because it ends by calling place().
        buildBubble();

        _in.setStartValue(0.0);
        _in.setEndValue(1.0);
        _in.setDuration(timescale::ms(kInMs));
        connect(&_in, &QVariantAnimation::valueChanged, this, [this] { place(); });
        connect(&_in, &QAbstractAnimation::finished, this, [this] {
            place();
            // finished also fires at the end of the entry, where _closing is still false. The
            // exchange empties _onClose before the call, so the callback runs at most once.
            if (_closing && _onClose) std::exchange(_onClose, {})();
        });
        _life.setStartValue(0.0);
        _life.setEndValue(1.0);
        _life.setDuration(kLifeMs);
        _life.setLoopCount(-1);
        connect(&_life, &QVariantAnimation::valueChanged, this, [this] { place(); });
        _zap.setStartValue(0.0);
        _zap.setEndValue(1.0);
        _zap.setDuration(timescale::ms(kZapMs));
        // The spark changes nothing but the cat, so its area alone is repainted.
        connect(&_zap, &QVariantAnimation::valueChanged, this, [this] { update(catRect().toAlignedRect()); });
        connect(&_zap, &QAbstractAnimation::finished, this, [this] { update(catRect().toAlignedRect()); });

        _in.start();
        // A looping animation of no length would spin; tests that stop time keep the cat still.
        if (timescale::ms(kLifeMs) > 0) _life.start();
        // With `this` as its context the timer is dropped if the overlay is destroyed before it
        // fires.
        QTimer::singleShot(timescale::ms(kZapDelayMs), this, [this] { _zap.start(); });
        // A talk remembered in the map is shown straight away without a request.
        if (_talk.isEmpty()) fetch();
    }

    void setOnClose(std::function<void()> onClose) { _onClose = std::move(onClose); }

    // Started backwards from the stopped state, _in runs from 1 down to 0, and its finish triggers
    // the close callback. The stop() before it does not emit finished. Further calls do nothing,
    // so the exit cannot be restarted.
    void dismiss() {
        if (_closing) return;
        _closing = true;
        _in.stop();
        _in.setDirection(QAbstractAnimation::Backward);
        _in.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor dim = QColor::fromRgba(kDim);
        dim.setAlphaF(kDimOpacity * std::clamp(_in.currentValue().toDouble(), 0.0, 1.0));
        p.fillRect(rect(), dim);
        const QRectF cat = catRect();
        const double l = life();
        // A remembered talk also counts, since _phase is still Waiting in that case.
        const bool happy = !_talk.isEmpty() || _phase != explain::Phase::Waiting;
        // The second argument is 1 for the last 200 ms of each 4 s loop. The sine makes two full
        // swings per loop and is 0 at both ends, so it does not jump when the loop starts over.
        CatPainter painter(
            happy ? CatMood::happy : CatMood::normal, l > 0.95 ? 1.0 : 0.0, l,
            0.16 * std::sin(4 * std::numbers::pi * l),
            CatPose{.spark =
                        _zap.state() == QAbstractAnimation::Running ? _zap.currentValue().toDouble() : 0.0});
        p.translate(cat.topLeft());
        painter.paint(p, cat.size());
    }
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        // The release acts on where the press began: a drag that starts on the cat replays the
        // spark and never dismisses.
        _pressOnCat = catRect().contains(e->position());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        if (e->button() != Qt::LeftButton) return;
        if (_pressOnCat) {
            // start() does nothing on a running animation, so it is stopped first to replay from
            // 0.
            _zap.stop();
            _zap.start();
            return;
        }
        dismiss();
    }
    void resizeEvent(QResizeEvent*) override { place(); }
    // Installed on the application, so it sees the events of every object and lets all but Esc
    // through quickly.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        // Qt offers the key to the native window object first, which is not a QWidget and passes
        // here. Keys for other windows pass too. Esc is still swallowed during the exit, where
        // dismiss() has no effect.
        if (!w || w->window() != window() || !isVisible()) return false;
        dismiss();
        return true;
    }

private:
    double progress() const { return std::clamp(_in.currentValue().toDouble(), 0.0, 1.0); }
    // Can exceed 1 while it overshoots, so it drives position and scale; opacity uses progress(),
    // which stays within 0 and 1.
    double spring() const { return Curves::elasticOut().valueForProgress(progress()); }
    // Gives 0 while the loop is not running, which puts the cat at its resting height.
    double life() const {
        return _life.state() == QAbstractAnimation::Running ? _life.currentValue().toDouble() : 0;
    }

    // At spring 0 the right edge is at width + 98, so the 84 px wide cat is wholly outside the
    // window; at 1 it rests 12 px inside. A spring of 1.1 carries it 11 px further left before it
    // settles. The sine lifts and lowers it by 2 px.
    QRectF catRect() const {
        const double e = spring();
        const double right = width() - (12 - 110 * (1 - e));
        const double bottom = height() - (kBottom + 2 * std::sin(2 * std::numbers::pi * life()));
        return QRectF(right - kCatW, bottom - kCatH, kCatW, kCatH);
    }

    void place() {
        const double bw = std::min(width() - 24.0, kBubbleMaxW);
        const int w = int(std::round(bw + kShadow));
        const int h = _bubble->heightForWidth(w);
        const double boxBottom = height() - (kBottom + kBubbleLift);
        // The box, not the widget, is aligned: shadow and tail stick out to the right and below.
        // In a 1000 × 700 window with h = 214, the box spans 648 to 988 across and 330 to 530
        // down.
        _bubble->setGeometry(QRectF(width() - 12 - bw, boxBottom - (h - kTailDrop), w, h).toRect());
        placeClose();
        const double i = progress();
        // The anchor is the box's bottom-right corner, so the bubble grows out of the corner above
        // the cat, from a scale of 0.6 to 1.
        _effect->set(0.6 + 0.4 * spring(), i, QPointF(bw, h - kTailDrop));
        update();
    }

    // Runs once in the constructor and again when fetch() ends; set _talk, _cat, _phase and _error
    // before calling it.
    void buildBubble() {
        // A widget accepts a new layout only once the old one is gone. Deleting a layout leaves
        // its widgets alive, so the children are deleted separately.
        delete _bubble->layout();
        for (QWidget* child : _bubble->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
        auto* column = new QVBoxLayout(_bubble);
        // The extra right and bottom margins keep the content inside box(), clear of the shadow
        // and the tail.
        column->setContentsMargins(14, 12, 14 + int(kShadow), 12 + int(kTailDrop));
        column->setSpacing(0);

        auto* head = new QHBoxLayout;
        head->setSpacing(6);
        auto* name =
            ui::label(json::str(*_repo, QStringLiteral("name")), 15.5, 900, ColorRef::rgba(kName), 1);
        name->setObjectName(QStringLiteral("explainName"));
        head->addWidget(name, 0, Qt::AlignVCenter);
        if (!_cat.isEmpty()) {
            auto* cat = new TagPill({.text = _cat,
                                     .fill = &C::blueSoft,
                                     .textColor = ColorRef::rgba(kName),
                                     .px = 11,
                                     .weight = 800,
                                     .height = 20});
            cat->setObjectName(QStringLiteral("explainCat"));
            head->addWidget(cat, 0, Qt::AlignVCenter);
        }
        head->addStretch(1);
        head->addSpacing(36);
        column->addLayout(head);
        column->addSpacing(6);

        const bool waiting = _talk.isEmpty() && _phase == explain::Phase::Waiting;
        auto* text = ui::label(explain::bubbleText(_phase, _talk, _error, *_repo), 14, 700,
                               waiting ? &C::ink2 : &C::ink, 0, 1.6);
        text->setObjectName(QStringLiteral("explainText"));
        column->addWidget(text);
        column->addSpacing(10);

        auto* buttons = new QWidget;
        auto* flow = new cardparts::FlowLayout(8, 8, true, buttons);
        const qint64 postId = repo::postId(*_repo);
        // An id below 1 means there is no app entry to open, so the button leads to the
        // repository's page instead.
        if (postId < 1) {
            flow->addWidget(new PillBtn({.label = QStringLiteral("去 GitHub"),
                                         .color = ColorRef::rgba(kToGithub),
                                         .textColor = QColor(Qt::white),
                                         .onTap = [this] { go(&ExplainOverlay::toGithub); },
                                         .height = 32}));
        } else {
            flow->addWidget(new PillBtn({.label = QStringLiteral("Brivane有 · 去下载"),
                                         .color = ColorRef::rgba(kToApp),
                                         .textColor = QColor(Qt::white),
                                         .onTap = [this] { go(&ExplainOverlay::toApp); },
                                         .height = 32}));
        }
        flow->addWidget(new PillBtn({.label = QStringLiteral("翻译说明"),
                                     .color = &C::paper,
                                     .textColor = &C::ink,
                                     .onTap = [this] { readme(); },
                                     .height = 32}));
        column->addWidget(buttons);

        auto* close = new CloseCross([this] { dismiss(); });
        close->setParent(_bubble);
        _close = close;
        // New text changes the height, and the bubble has to grow upwards from its fixed bottom
        // edge.
        place();
    }

    // The cross lies outside the layout, so it has to be moved whenever the bubble's width may
    // have changed.
    void placeClose() {
        if (_close) _close->move(int(_bubble->width() - kShadow - 3 - _close->width()), 3);
    }

    // With three attempts, the first failure waits 4 s and the second 8 s; the third sets Failed
    // and ends the loop.
    QCoro::Task<> fetch() {
        QPointer<ExplainOverlay> self(this);
        // Kept in the coroutine's own frame, since a retry may run after the overlay is gone.
        const QString path = explain::explainPath(*_repo);
        for (int attempt = 0;; ++attempt) {
            std::optional<QJsonObject> answer;
            QString failure;
            try {
                // Awaited apart.
                QCoro::Task<QJsonValue> request = Api::I().get(path);
                // toObject() turns an answer of another shape into an empty object. That still
                // counts as answered, so no retry follows and the bubble falls back on the
                // repository's own line.
                answer = (co_await std::move(request)).toObject();
            } catch (const ApiError& e) {
                failure = e.message;
            }
            if (!self) co_return;
            if (answer) {
                const explain::Explained got = explain::fromAnswer(*answer);
                _talk = got.talk;
                _cat = got.cat;
                _phase = explain::Phase::Answered;
                explain::writeBack(*_repo, got, *answer);
                buildBubble();
                co_return;
            }
            if (attempt + 1 >= explain::kAttempts) {
                _error = failure;
                _phase = explain::Phase::Failed;
                buildBubble();
                co_return;
            }
            // The next attempt starts after the wait even when the overlay has closed
            // meanwhile; its outcome is then dropped above.
            // Awaited apart.
            QCoro::Task<> pause = waitFor(explain::retryDelayMs(attempt));
            co_await std::move(pause);
        }
    }

    // The action runs while the exit is still playing; the overlay outlives the call because
    // closing ends in deleteLater().
    void go(void (ExplainOverlay::*action)()) {
        dismiss();
        (this->*action)();
    }
    void toGithub() {
        if (_parent) routes::openUrl(_parent, json::str(*_repo, QStringLiteral("url")));
    }
    void toApp() {
        if (!_parent) return;
        openApp(_parent, QJsonObject{{QStringLiteral("id"), repo::postId(*_repo)},
                                     {QStringLiteral("title"), json::str(*_repo, QStringLiteral("name"))}});
    }
    void readme() {
        dismiss();
        if (!_parent) return;
        const QString path = explain::readmePath(*_repo);
        const QString name = json::str(*_repo, QStringLiteral("name"));
        // The builder captures copies of the path and name, so the sheet does not depend on the
        // overlay, which is already closing.
        showSheet(
            _parent, [path, name](QWidget*) { return new ReadmeSheet(path, name); },
            SheetOptions{.compact = false, .managesScroll = true});
    }

    RepoMap _repo;
    // The caller's widget, used as the context for links, app pages and the sheet; it may be
    // destroyed while the overlay is open, hence the checks before use.
    QPointer<QWidget> _parent;
    std::function<void()> _onClose;
    // Keeps the floating cat hidden for as long as this overlay exists.
    CatHide _hide;
    QVariantAnimation _in;
    QVariantAnimation _life;
    QVariantAnimation _zap;
    QString _talk;
    QString _cat;
    QString _error;
    // Stays Waiting when the map already had a talk, as nothing is fetched then; test _talk along
    // with it.
    explain::Phase _phase = explain::Phase::Waiting;
    bool _closing = false;
    bool _pressOnCat = false;
    Bubble* _bubble = nullptr;
    ScaleFade* _effect = nullptr;
    // Becomes null by itself when buildBubble() deletes the old children.
    QPointer<QWidget> _close;
};

}  // namespace

void explainRepo(QWidget* context, RepoMap repo) {
    if (!context || !repo) return;
    QWidget* host = overlayHost(context);
    if (!host) return;
    // The new one holds the floating cat hidden before the old one lets go of it.
    QPointer<ExplainOverlay> previous = g_entry;
    auto* overlay = new ExplainOverlay(std::move(repo), context);
    QPointer<ExplainOverlay> entry(overlay);
    // The guarded pointer avoids keeping a raw one to an overlay that may be gone, and the
    // comparison stops an older overlay from clearing a newer entry. deleteLater() is needed
    // because this runs inside a signal of the overlay's own animation.
    overlay->setOnClose([entry] {
        if (!entry) return;
        if (g_entry == entry) g_entry = nullptr;
        entry->hide();
        entry->deleteLater();
    });
    g_entry = overlay;
    // Removed at once, without its exit: its close callback never runs.
    delete previous.data();
    attachOverlay(host, overlay, true);
}

QWidget* openExplanation() {
    return g_entry;
}

void setExplainWaitForTests(ExplainWait wait) {
    g_wait = std::move(wait);
}
