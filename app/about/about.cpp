/*
 * Builds the about page as one scrolled column of cards and plays the story card inside it. In the
 * player, a step timer that runs out and a tap both end in go(), which sets the step, blends the
 * card colour, swaps the step's view and restarts the timer. The swap animation feeds
 * placeContent(), which slides and fades the two views, while painting reads the step, the blended
 * colour and the timer's value. Step views and member cells are created without a parent and then
 * belong to the widget that takes them in.
 */
#include "about/about.h"

#include "about/legal.h"
#include "core/curves.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "mascot/mascot.h"
#include "platform/host_context.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/round_logo.h"
#include "ui/ui.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kHeadWhat = C::kTeal;
constexpr QRgb kHeadStory = C::kYellow;
constexpr QRgb kHeadTeam = 0xFF3DA5FF;
constexpr QRgb kHeadPromise = C::kCoral;
constexpr QRgb kRing = C::kBlue;
constexpr QRgb kTimeShadow = 0xFFFFD12E;
// The story cards keep their light colours in both themes, so their text stays dark.
constexpr QRgb kStoryInk = 0xFF15171C;
// Zero-based index of the last of the nine entries in steps(). It selects white ink and the themed
// time shadow for the one dark card, so it has to move along when entries are added or removed.
constexpr int kLastStep = 8;
// Inner margin of the story card. paintEvent() and contentRect() both measure from it, so the
// progress row, the counter and the step's view stay aligned.
constexpr double kPad = 16;
constexpr double kBadge = 84;
constexpr double kAvatar = 66;

// Scales a duration, e.g. 4200 ms at 0.5 gives 2100. The floor of 1 ms matters for the step timer:
// with a duration of zero it would finish inside start(), and its finished handler calls go(),
// which starts it again without end.
int scaledMs(int ms, double scale) {
    return std::max(1, int(std::lround(ms * scale)));
}

// The letter-spaced product name of the header card.
ElidedLabel* productName() {
    auto* l = ui::label(QStringLiteral("Brivane开源集"), 26, 900, &C::ink, 1);
    QFont f = l->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    l->setFont(f);
    return l;
}

// A round badge holding the step's glyph, or the happy mascot.
class StoryBadge : public QWidget {
public:
    explicit StoryBadge(const QString& picture, QWidget* parent = nullptr) : QWidget(parent) {
        // The 3 extra pixels leave room for the shadow, which is the circle moved by 2.5 to the
        // right and down.
        setFixedSize(int(kBadge) + 3, int(kBadge) + 3);
        QWidget* inner = nullptr;
        if (picture == QLatin1String("cat")) {
            inner = new CatStill(62, CatMood::happy, this);
            inner->setObjectName(QStringLiteral("storyCat"));
        } else {
            inner = new Gi(picture, std::nullopt, 44, &C::ink, this);
            inner->setObjectName(QStringLiteral("storyGlyph"));
        }
        // adjustSize() comes first so that size() is usable when the widget has no valid size
        // hint. Centring uses the 84 px circle and not the larger widget, so the shadow does not
        // pull the picture off centre: a 44 px picture lands at 20, 20.
        inner->adjustSize();
        const QSize s = inner->sizeHint().isValid() ? inner->sizeHint() : inner->size();
        inner->move(int((kBadge - s.width()) / 2), int((kBadge - s.height()) / 2));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(1, 1, kBadge - 2, kBadge - 2);
        p.setPen(Qt::NoPen);
        p.setBrush(C::line);
        // The shadow goes down first and the bordered paper circle covers all but its lower right
        // edge.
        p.drawEllipse(circle.translated(2.5, 2.5));
        p.setBrush(C::paper);
        p.setPen(QPen(C::line, 2));
        p.drawEllipse(circle);
    }
};

// The time label: very large and bold, shrunk to fit, with a hard shadow.
class StoryTime : public QWidget {
public:
    // The ink is fixed for the life of the view, while the shadow is a ColorRef that is evaluated
    // at each paint.
    StoryTime(QString text, QColor ink, ColorRef shadow, QWidget* parent = nullptr)
        : QWidget(parent), _text(std::move(text)), _ink(ink), _shadow(std::move(shadow)) {
        setMinimumHeight(64);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont font = ui::font(48, 900);
        const QFontMetricsF fm(font);
        // The 3 added pixels are the shadow's offset, so the shadow is part of the width that has
        // to fit. Text is only ever shrunk: 300 px of text in a 240 px widget gives a scale of
        // 0.8, and shorter text keeps 1.0.
        const double natural = fm.horizontalAdvance(_text) + 3;
        const double scale = natural > width() ? width() / natural : 1.0;
        // Moving before scaling keeps the offset in widget pixels. In the other order the offset
        // that centres the line vertically would be shrunk too.
        p.translate(0, (height() - fm.height() * scale) / 2);
        p.scale(scale, scale);
        p.setFont(font);
        p.setPen(_shadow());
        p.drawText(QPointF(3, fm.ascent() + 3), _text);
        p.setPen(_ink);
        p.drawText(QPointF(0, fm.ascent()), _text);
    }

private:
    QString _text;
    QColor _ink;
    ColorRef _shadow;
};

// The paper box under the step's time: title and paragraph.
class StoryNote : public QWidget {
public:
    StoryNote(const StoryStep& step, QWidget* parent = nullptr) : QWidget(parent) {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(14, 11, 14, 12);
        col->setSpacing(4);
        auto* title = ui::label(step.title, 15, 900, &C::ink, 1);
        title->setObjectName(QStringLiteral("storyTitle"));
        col->addWidget(title);
        auto* body = ui::label(step.text, 13, 500, &C::ink2, 3);
        body->setLineHeight(1.45);
        body->setObjectName(QStringLiteral("storyText"));
        col->addWidget(body);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintFramed(p, QRectF(rect()), 14, 2, C::paper, C::line);
    }
};

// One step's content: the time and its badge above, the note at the bottom.
QWidget* stepView(int index, QColor ink) {
    // The index must already lie within the list, because at() does not wrap. go() reduces it
    // before the view is built.
    const StoryStep& step = StoryPlayer::steps().at(index);
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("storyStep%1").arg(index + 1));
    // Applies to the view and its children, so presses on the text or the picture reach the
    // StoryPlayer beneath, which tells taps from holds and measures them in its own coordinates.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    const ColorRef shadow = index == kLastStep ? ColorRef(&C::line) : ColorRef::rgba(kTimeShadow);
    top->addWidget(new StoryTime(step.time, ink, shadow), 1);
    top->addWidget(new StoryBadge(step.picture), 0, Qt::AlignTop);
    col->addLayout(top);
    col->addStretch(1);
    col->addWidget(new StoryNote(step));
    return view;
}

// A member's avatar: the picture in a circle with a blue ring and a hard shadow.
class MemberAvatar : public QWidget {
public:
    explicit MemberAvatar(const QString& ref, QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(int(kAvatar) + 3, int(kAvatar) + 3);
        static const QString prefix = QStringLiteral("asset:");
        // An "asset:" picture is read at once, before the first paint. Any other reference goes to
        // load(), and until that delivers an image the avatar is an empty paper disc with its
        // ring.
        if (ref.startsWith(prefix))
            _image = QImage(HostContext::assetPath(ref.mid(prefix.size())));
        else
            load(ref);
    }
    bool hasImage() const { return !_image.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRectF circle(0, 0, kAvatar, kAvatar);
        p.setPen(Qt::NoPen);
        p.setBrush(C::line);
        p.drawEllipse(circle.translated(2.5, 2.5));
        p.setBrush(C::paper);
        p.drawEllipse(circle);
        if (!_image.isNull()) {
            QPainterPath clip;
            clip.addEllipse(circle);
            // The clip cuts the picture to the circle and is dropped again by restore(), so the
            // ring is drawn unclipped over the picture's edge.
            p.save();
            p.setClipPath(clip);
            p.drawImage(NetImg::placement(_image.size(), circle, BoxFit::Cover, Qt::AlignCenter), _image);
            p.restore();
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgba(kRing), 3));
        // The inset of 1.5 is half the pen's width, which keeps the whole 3 px ring inside the 66
        // px circle.
        p.drawEllipse(circle.adjusted(1.5, 1.5, -1.5, -1.5));
    }

private:
    // The constructor drops the returned task; a QCoro task runs on without its handle. The
    // address is taken by value so that the coroutine keeps its own copy while it is suspended.
    QCoro::Task<> load(QString url) {
        QPointer<QWidget> self(this);
        // Awaited apart.
        QCoro::Task<QImage> loading = NetImageLoader::I().load(url);
        const QImage image = co_await std::move(loading);
        // The avatar may have been deleted during the wait. The QPointer is then null, and no
        // member may be touched after this point.
        if (!self) co_return;
        _image = image;
        update();
    }

    QImage _image;
};

QWidget* memberCell(const AboutPage::Member& m) {
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("memberCell"));
    auto* col = new QVBoxLayout(cell);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(new MemberAvatar(m.avatar), 0, Qt::AlignHCenter);
    auto* handle = ui::label(m.handle, 14, 900, &C::ink, 1);
    handle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    col->addWidget(handle);
    auto* role = ui::label(QStringLiteral("共创成员"), 12, 500, &C::ink3, 1);
    role->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    col->addWidget(role);
    return cell;
}

// Cells a third of (page width − 32) wide, rows 16 apart, each row spaced evenly.
class MemberWrap : public QWidget {
public:
    static constexpr int kRowGap = 16;

    explicit MemberWrap(QList<QWidget*> cells, QWidget* parent = nullptr)
        : QWidget(parent), _cells(std::move(cells)) {
        // The wrap becomes the parent and so deletes the cells. Lists of the same pointers held
        // elsewhere are valid only as long as the wrap lives.
        for (QWidget* c : _cells) c->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    // Only measures. resizeEvent() runs the same arithmetic with placing switched on, so the
    // height promised to the layout matches the rows that are laid out.
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

private:
    // The row between the page's side margins; a desktop scroll bar takes its share
    // first, so three cells still fill a row.
    int arrange(int width, bool place) const {
        // Both lower limits guard narrow widths. At width 0 the cell width is 1 instead of a zero
        // divisor, and floor(0.5) would give 0 cells per row, with which the loop below would
        // never advance. The 0.5 absorbs rounding in the division: 300 wide gives cells of 100 and
        // floor(3.005) = 3 per row.
        const double cw = std::max(1.0, width / 3.0);
        const int perRow = std::max(1, int(std::floor((width + 0.5) / cw)));
        double y = 0;
        for (qsizetype start = 0; start < _cells.size(); start += perRow) {
            const qsizetype n = std::min<qsizetype>(perRow, _cells.size() - start);
            // The free width is split into equal gaps before, between and after the cells. At 300
            // wide a full row of three has gap 0, while a last row of two has 100 / 3 = 33.3,
            // which puts its cells at about 33 and 167.
            const double gap = std::max(0.0, (width - n * cw) / double(n + 1));
            int rowH = 0;
            // The tallest cell sets the row's height. heightForWidth() gives -1 for a widget whose
            // layout does not depend on its width, and then the size hint is used.
            for (qsizetype i = 0; i < n; ++i)
                rowH = std::max(rowH, _cells[start + i]->heightForWidth(int(cw)) > 0
                                          ? _cells[start + i]->heightForWidth(int(cw))
                                          : _cells[start + i]->sizeHint().height());
            if (place) {
                for (qsizetype i = 0; i < n; ++i)
                    _cells[start + i]->setGeometry(QRectF(gap + i * (cw + gap), y, cw, rowH).toRect());
            }
            y += rowH + kRowGap;
        }
        // Takes off the gap added after the last row. With no cells, 0 - 16 is raised to 0.
        return std::max(0, int(y) - kRowGap);
    }

    QList<QWidget*> _cells;
};

// A promise: glyph, title and text.
QWidget* promiseRow(const QString& glyph, const QString& title, const QString& body) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 6);
    h->setSpacing(12);
    h->addWidget(new Gi(glyph, std::nullopt, 28), 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(3);
    col->addWidget(ui::label(title, 15, 900, &C::ink, 1));
    col->addWidget(ui::label(body, 13, 500, &C::ink2, 0));
    h->addLayout(col, 1);
    return row;
}

// Frames a child with 16 px of padding inside the box and 16 px of page margin outside it. The
// result has no parent until the caller adds it to a layout.
QWidget* card(QWidget* child, ColorRef color = {}) {
    auto* box = new Brutal({.child = child, .color = std::move(color), .padding = QMarginsF(16, 16, 16, 16)});
    auto* wrap = new QWidget;
    auto* l = new QVBoxLayout(wrap);
    l->setContentsMargins(16, 0, 16, 0);
    l->addWidget(box);
    return wrap;
}

}  // namespace

// ------------------------------------------------------------------------ StoryPlayer

const QList<StoryStep>& StoryPlayer::steps() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The list's order is the playing order, and its length sets the number of progress
    // segments and the total in the counter.
    static const QList<StoryStep> list = {
        {QStringLiteral("2021 春"), QStringLiteral("一个念头"),
         QStringLiteral("想给家里人装个好用的开源软件，却在英文页面和一堆安装包前卡了一下午。要是有人把这些讲"
                        "明白就好了。"),
         QStringLiteral("bulb"), 0xFFFFE08A},
        {QStringLiteral("2021 夏"), QStringLiteral("开始动手"),
         QStringLiteral("几个朋友利用下班时间，把常用的开源软件整理成清单，每个都配上一段大白话介绍。"),
         QStringLiteral("spark"), 0xFFBFE0FF},
        {QStringLiteral("2022 初"), QStringLiteral("第一版上线"),
         QStringLiteral(
             "Brivane开源集的网站上线了：按用途分类，自动挑出适合你电脑的安装包，点一下就能下载。"),
         QStringLiteral("rocket"), 0xFFFFD3C4},
        {QStringLiteral("2022 秋"), QStringLiteral("有人在用了"),
         QStringLiteral("第一批用户留言说“终于看懂了”。我们把每一条意见都记下来，一点点改。"),
         QStringLiteral("smile"), 0xFFC7F0DE},
        {QStringLiteral("2023 春"), QStringLiteral("下载更顺了"),
         QStringLiteral("加入下载线路和网盘备份，国内网络下载 GitHub 上的软件不再动不动就失败。"),
         QStringLiteral("globe"), 0xFFD6E8FF},
        {QStringLiteral("2023 冬"), QStringLiteral("大家一起来"),
         QStringLiteral("社区开张：推荐你发现的好项目，分享使用心得，也可以提交软件让更多人看到。"),
         QStringLiteral("code"), 0xFFFFE6B8},
        {QStringLiteral("2024"), QStringLiteral("桌面客户端"),
         QStringLiteral("有了自己的桌面客户端：找软件、下载、断点续传、安装和更新，都在一个窗口里完成。"),
         QStringLiteral("box"), 0xFFCFF3F6},
        {QStringLiteral("2025"), QStringLiteral("越来越好"),
         QStringLiteral(
             "收录的开源软件越来越多，榜单、专题和 AI 找软件陆续上线，说一句需求就能找到合适的软件。"),
         QStringLiteral("trophy"), 0xFFFFD6E7},
        {QStringLiteral("现在"), QStringLiteral("Brivane子来啦"),
         QStringLiteral("小猫Brivane子住进了窗口角落，陪你逛软件、提醒新上架。点点它，它会帮你找。"),
         QStringLiteral("cat"), 0xFF0B6BD8},
    };
    return list;
}

QString StoryPlayer::counterText(int index) {
    return QStringLiteral("%1 / %2")
        .arg(index + 1, 2, 10, QLatin1Char('0'))
        .arg(steps().size(), 2, 10, QLatin1Char('0'));
}

StoryPlayer::StoryPlayer(QWidget* parent) : QWidget(parent), _scale(timescale::get()) {
    setObjectName(QStringLiteral("storyPlayer"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Set directly, without the blend, so the player opens in the first step's colour.
    _color = QColor::fromRgba(steps().first().color);

    _timer.setStartValue(0.0);
    _timer.setEndValue(1.0);
    _timer.setDuration(scaledMs(kStepMs, _scale));
    // Ticks repaint just the top strip, which holds what the timer changes. The progress row lies
    // at 16 to 20 and the counter at 28 to 44, both inside the 60 px.
    connect(&_timer, &QVariantAnimation::valueChanged, this, [this] { update(QRect(0, 0, width(), 60)); });
    // finished() comes when a run reaches its end, not when go() stops one halfway, so a tap does
    // not advance the story twice. After the last step, go() wraps to the first.
    connect(&_timer, &QAbstractAnimation::finished, this, [this] { go(_step + 1); });

    _colorAnim.setDuration(scaledMs(kColorMs, _scale));
    connect(&_colorAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _color = v.value<QColor>();
        update();
    });

    _swap.setStartValue(0.0);
    _swap.setEndValue(1.0);
    _swap.setDuration(scaledMs(kSwapMs, _scale));
    connect(&_swap, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { placeContent(v.toDouble()); });
    // Deleting the old view also clears the QPointer, so the closing placeContent() touches only
    // the current view, puts it in its final place and removes its opacity effect.
    connect(&_swap, &QAbstractAnimation::finished, this, [this] {
        delete _leaving.data();
        placeContent(1.0);
    });

    _longPress.setSingleShot(true);
    // The hold time is not scaled, unlike the animation durations above, because it measures the
    // user's finger and not the show.
    _longPress.setInterval(kLongPressMs);
    connect(&_longPress, &QTimer::timeout, this, [this] {
        // Holding is recorded even when the timer is not running, since go() looks at the flag to
        // decide whether a newly started step must wait.
        if (!_pressed) return;
        _holding = true;
        if (running()) _timer.pause();
    });

    _current = stepView(0, textColor());
    _current->setParent(this);
    placeContent(1.0);
    _timer.start();
}

// Follows the step and not the blended card colour, so the ink changes at once while the
// background is still fading.
QColor StoryPlayer::textColor() const {
    return _step == kLastStep ? QColor(Qt::white) : QColor::fromRgba(kStoryInk);
}

double StoryPlayer::progress() const {
    return _timer.currentValue().toDouble();
}

// Each change of step goes through here. The double modulo wraps both ways: from step 0 a tap back
// passes -1, and (-1 + 9) % 9 = 8, while 9 gives 0. The step must be set before swapContent(),
// which builds the new view and its ink from it.
void StoryPlayer::go(int step) {
    const int n = int(steps().size());
    _step = ((step % n) + n) % n;
    _colorAnim.stop();
    // Starts from the colour on screen, which may be halfway through an earlier blend, so quick
    // taps do not make the card jump.
    _colorAnim.setStartValue(_color);
    _colorAnim.setEndValue(QColor::fromRgba(steps().at(_step).color));
    _colorAnim.start();
    swapContent();
    // The stop is needed because start() does nothing on a running animation and would merely
    // continue a paused one. Stopped and rewound, the new step gets its full time.
    _timer.stop();
    _timer.setCurrentTime(0);
    _timer.start();
    // A step chosen while the card is held waits for the release.
    if (_holding) _timer.pause();
    update();
}

// Makes the current view the leaving one and builds its successor. A view still leaving from an
// interrupted swap is deleted first, so at most two exist at a time.
void StoryPlayer::swapContent() {
    delete _leaving.data();
    _leaving = _current;
    _current = stepView(_step, textColor());
    _current->setParent(this);
    // A child added to a parent that is already visible stays hidden until it is shown.
    _current->show();
    for (QWidget* w : {_leaving.data(), _current.data()}) {
        if (!w) continue;
        // Both views get a new effect, and setGraphicsEffect() deletes the one a view may still
        // carry from an unfinished fade.
        auto* fx = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(fx);
    }
    _swap.stop();
    _swap.setCurrentTime(0);
    // Sets the opacities to 0 and 1 before the animation starts. A new opacity effect begins at
    // 0.7, which could otherwise show for a moment.
    placeContent(0.0);
    _swap.start();
}

// Lays out both views for swap progress t from 0 to 1. The new view slides in from 6% of the width
// to the right, and the old one drifts right by the same distance as it fades. With 300 px of
// content the new view is 18 px off at t = 0, 9 px at 0.5 and in place at 1.
void StoryPlayer::placeContent(double t) {
    const QRect r = contentRect();
    const int shift = int(std::lround(0.06 * r.width() * (1.0 - t)));
    if (_current) {
        _current->setGeometry(r.translated(shift, 0));
        if (auto* fx = qobject_cast<QGraphicsOpacityEffect*>(_current->graphicsEffect())) {
            // At the end the effect is removed and not left at full opacity, so the resting view
            // paints directly instead of through an offscreen picture.
            if (t >= 1.0)
                _current->setGraphicsEffect(nullptr);
            else
                fx->setOpacity(t);
        }
    }
    if (_leaving) {
        _leaving->setGeometry(r.translated(int(std::lround(0.06 * r.width() * t)), 0));
        if (auto* fx = qobject_cast<QGraphicsOpacityEffect*>(_leaving->graphicsEffect()))
            fx->setOpacity(1.0 - t);
    }
}

// The strip of kBoxDepth at the right and bottom stays free for the hard shadow that paintEvent()
// draws.
QRectF StoryPlayer::cardRect() const {
    return QRectF(0, 0, width() - Metrics::kBoxDepth, height() - Metrics::kBoxDepth);
}

// The top is 16 padding + 4 progress row + 8 gap + 16 counter line + 10 gap = 54. paintEvent()
// places the progress row and the counter with the same figures, so the two must change together.
QRect StoryPlayer::contentRect() const {
    const QRectF card = cardRect();
    // Below the progress row (4) and the counter line.
    const double top = kPad + 4 + 8 + 16 + 10;
    return QRectF(card.left() + kPad, top, card.width() - 2 * kPad, card.bottom() - kPad - top).toRect();
}

void StoryPlayer::resizeEvent(QResizeEvent*) {
    // During a swap the views keep their current progress in the new size. Passing 1.0 then would
    // end the new view's fade early.
    placeContent(_swap.state() == QAbstractAnimation::Running ? _swap.currentValue().toDouble() : 1.0);
}

void StoryPlayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    p.setPen(Qt::NoPen);
    p.setBrush(C::line);
    p.drawPath(ui::roundedPath(card.translated(Metrics::kBoxDepth, Metrics::kBoxDepth), Metrics::kBoxRadius));
    ui::paintFramed(p, card, Metrics::kBoxRadius, Metrics::kBoxBorder, _color, C::line);

    const QColor ink = textColor();
    const int n = int(steps().size());
    const double gap = 4;
    // Nine segments share the width left by the padding and the eight gaps: a card 352 wide gives
    // (352 - 32 - 32) / 9 = 32 each.
    const double segW = (card.width() - 2 * kPad - gap * (n - 1)) / n;
    QColor track = ink;
    track.setAlphaF(0.2f);
    for (int i = 0; i < n; ++i) {
        const QRectF seg(card.left() + kPad + i * (segW + gap), kPad, segW, 4);
        p.fillPath(ui::roundedPath(seg, 2), track);
        // Steps already shown are full, the current one grows with the timer and later ones stay
        // empty.
        const double fill = i < _step ? 1.0 : i == _step ? progress() : 0.0;
        if (fill > 0) p.fillPath(ui::roundedPath(QRectF(seg.topLeft(), QSizeF(segW * fill, 4)), 2), ink);
    }
    QColor counter = ink;
    counter.setAlphaF(0.6f);
    p.setPen(counter);
    p.setFont(ui::font(12, 800));
    p.drawText(QRectF(card.left() + kPad, kPad + 4 + 8, card.width() - 2 * kPad, 16),
               Qt::AlignRight | Qt::AlignVCenter, counterText(_step));
}

void StoryPlayer::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    _pressed = true;
    _holding = false;
    _longPress.start();
}

// Ends a hold or performs a tap, never both. The hold is checked before the position, so the timer
// resumes even when the button is let go outside the card, whereas a tap released outside does
// nothing.
void StoryPlayer::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    _longPress.stop();
    if (_holding) {
        _holding = false;
        if (paused()) _timer.resume();
        return;
    }
    if (!rect().contains(e->position().toPoint())) return;
    const double w = width() > 0 ? width() : 300;
    // On a card 360 wide, x below 120 goes back and the rest goes forward. go() wraps the step at
    // either end.
    go(e->position().x() < w / 3 ? _step - 1 : _step + 1);
}

// -------------------------------------------------------------------------- AboutPage

const QList<AboutPage::Member>& AboutPage::members() {
    static const QList<Member> list = {
        {QStringLiteral("阿蓝"), QStringLiteral("asset:img/team/1.png")},
        {QStringLiteral("Kiri"), QStringLiteral("asset:img/team/2.png")},
        {QStringLiteral("小柚"), QStringLiteral("asset:img/team/3.png")},
        {QStringLiteral("木木"), QStringLiteral("asset:img/team/4.png")},
        {QStringLiteral("Moss"), QStringLiteral("asset:img/team/5.png")},
    };
    return list;
}

QString AboutPage::filingLine() {
    // The web site's filing line, as published on the site.
    return QStringLiteral("网站备案信息以Brivane开源集官网公示为准");
}

AboutPage::AboutPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aboutPage"));
    // The layout returned belongs to the scrolled body and not to this page, so the order of the
    // calls below is the order from top to bottom.
    QVBoxLayout* column = readingColumn(this, QStringLiteral("aboutScroll"));

    column->addWidget(new TopBar({.title = QStringLiteral("关于Brivane"), .actions = {}, .back = true}));

    // Header card.
    auto* head = new QWidget;
    auto* headCol = new QVBoxLayout(head);
    headCol->setContentsMargins(0, 8, 0, 8);
    headCol->setSpacing(10);
    headCol->addWidget(new RoundLogo(64), 0, Qt::AlignHCenter);
    auto* name = productName();
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    headCol->addWidget(name);
    auto* motto = ui::label(QStringLiteral("zozere，ravavoz"), 14, 700, &C::ink2, 2);
    motto->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    headCol->addWidget(motto);
    column->addSpacing(4);
    column->addWidget(card(head, &C::blueSoft));

    column->addWidget(
        new SecHead({.title = QStringLiteral("我们在做什么"), .color = ColorRef::rgba(kHeadWhat)}));
    auto* what = ui::label(
        QStringLiteral(
            "Brivane开源集，一个专门分享开源软件的应用商店，主打普通人也能轻松上手的开源应用和项目。"
            "代码透明、没有广告、没有升级推销。"),
        14, 500, &C::ink, 0);
    what->setLineHeight(1.6);
    column->addWidget(card(what));

    column->addWidget(
        new SecHead({.title = QStringLiteral("Brivane的故事"), .color = ColorRef::rgba(kHeadStory)}));
    _story = new StoryPlayer;
    auto* storyWrap = new QWidget;
    auto* storyLay = new QVBoxLayout(storyWrap);
    storyLay->setContentsMargins(16, 0, 16, 0);
    storyLay->addWidget(_story);
    column->addWidget(storyWrap);

    column->addWidget(new SecHead({.title = QStringLiteral("共创团队"), .color = ColorRef::rgba(kHeadTeam)}));
    // The page and the MemberWrap hold the same cell pointers; the wrap owns the cells and the
    // page's list only gives access to them.
    for (const Member& m : members()) _cells << memberCell(m);
    auto* wrap = new MemberWrap(_cells);
    wrap->setObjectName(QStringLiteral("memberWrap"));
    auto* teamWrap = new QWidget;
    auto* teamLay = new QVBoxLayout(teamWrap);
    teamLay->setContentsMargins(16, 0, 16, 0);
    teamLay->addWidget(wrap);
    column->addWidget(teamWrap);

    column->addWidget(
        new SecHead({.title = QStringLiteral("我们的承诺"), .color = ColorRef::rgba(kHeadPromise)}));
    auto* promises = new QWidget;
    auto* promiseCol = new QVBoxLayout(promises);
    promiseCol->setContentsMargins(0, 0, 0, 0);
    promiseCol->setSpacing(6);
    promiseCol->addWidget(promiseRow(QStringLiteral("shield"), QStringLiteral("只收录开源软件"),
                                     QStringLiteral("每个软件都能看到源代码，安全透明。")));
    promiseCol->addWidget(promiseRow(QStringLiteral("smile"), QStringLiteral("没有广告"),
                                     QStringLiteral("不弹广告、不推销、不捆绑，干干净净。")));
    promiseCol->addWidget(promiseRow(QStringLiteral("heart"), QStringLiteral("普通人也能用"),
                                     QStringLiteral("用大白话讲清楚软件能做什么、怎么下载。")));
    column->addWidget(card(promises));

    column->addSpacing(28);
    auto* filing = ui::label(filingLine(), 11.5, 500, &C::ink3, 2);
    filing->setObjectName(QStringLiteral("filingLine"));
    filing->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(filing);
    column->addSpacing(48);
    // Takes up spare height in a tall window, so the cards stay together at the top instead of
    // spreading out.
    column->addStretch(1);
}

void AboutPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}
