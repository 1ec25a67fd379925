/*
 * Shows an app's screenshots twice over: as thumbnails that size themselves to their picture, and
 * in a viewer pushed onto the navigator. A thumbnail starts at a guessed width, loads its picture
 * once to learn the aspect ratio, stores that in a map shared by the thumbnails, and animates to
 * the right width. In the viewer the pager owns the current page: arrow keys and buttons call
 * goTo, its pageChanged signal updates the viewer's index, and the counter, the button visibility
 * and the picture to save follow from that index. Each page handles its own wheel zoom and drag,
 * and redoes its layout when its size or its picture changes.
 */
#include "detail/screenshots.h"

#include "core/curves.h"
#include "core/image_loader.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "detail/shot_saver.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/net_image.h"
#include "ui/save_feedback.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kBarrier = 0xB8000000;  // black at 72 %
constexpr int kOpenMs = 280;
constexpr int kCloseMs = 180;
constexpr double kOpenScale = 0.9;
constexpr double kCardMargin = 6;
constexpr double kCardBorder = 2.5;
constexpr double kCardShadow = 4;
constexpr double kCardRadius = 18;
// Raised to the wheel's angle delta: a notch of 120 gives 1.0015^120, about 1.2 times larger, and
// -120 gives about 0.84. Exponents add up, so many small touchpad steps zoom as far as one notch
// of the same total.
constexpr double kWheelStep = 1.0015;
constexpr int kTurnSize = 40;
constexpr int kTurnInset = 10;  // zoom factor per wheel unit (120 units a notch)

// Width divided by height for each picture address. Entries are added after a successful load and
// are not removed. There is no lock, so it must be used from one thread.
QHash<QString, double>& ratios() {
    static QHash<QString, double> byUrl;
    return byUrl;
}

// The picture's card: paper with a hard shadow; taps on it are taken, so they never close
// the viewer.
class ShotCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The widget is larger than the visible card by the shadow's offset on the right and
        // bottom. placeCard adds the same 4 units to the card's geometry, so the two must change
        // together.
        const QRectF box(0, 0, width() - kCardShadow, height() - kCardShadow);
        p.setPen(Qt::NoPen);
        p.setBrush(C::line);
        p.drawRoundedRect(box.translated(kCardShadow, kCardShadow), kCardRadius, kCardRadius);
        ui::paintFramed(p, box, kCardRadius, kCardBorder, C::paper, C::line);
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
};

// The "n / m" pill under the pager.
class CounterPill : public QWidget {
public:
    // The layout makes the label a child of the pill, so the pill owns it from here on.
    explicit CounterPill(ElidedLabel* text, QWidget* parent = nullptr) : QWidget(parent) {
        auto* lay = new QHBoxLayout(this);
        lay->setContentsMargins(14, 6, 14, 6);
        lay->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintFramed(p, QRectF(rect()), height() / 2.0, 2, C::paper, C::line);
    }
};

// Opacity follows the progress linearly, while the scale runs from 0.9 to 1 on a curve that
// overshoots, so the card grows slightly past full size before it settles. The clamp keeps the
// curve's input within 0 to 1.
Transition viewerTransition() {
    Transition t;
    t.forwardMs = kOpenMs;
    t.reverseMs = kCloseMs;
    t.opaque = false;
    t.barrier = QColor::fromRgba(kBarrier);
    t.barrierDismissible = true;
    t.style = QStringLiteral("shots");
    t.enter = [](double v, bool) {
        PageFrame f;
        const double p = std::clamp(v, 0.0, 1.0);
        f.opacity = p;
        f.scale = kOpenScale + (1 - kOpenScale) * Curves::easeOutBack().valueForProgress(p);
        return f;
    };
    return t;
}

LineIcon* lineIcon(QStringList paths, double size) {
    auto* icon = new LineIcon(std::move(paths), {}, &C::ink, size, 2.2);
    icon->setFixedSize(qRound(size), qRound(size));
    // Clicks pass through the icon to the button that holds it.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}

}  // namespace

// --------------------------------------------------------------------------- FitShot

double FitShot::widthFor(std::optional<double> ratio, double height) {
    // At height 200 an unknown ratio gives 280, a ratio of 3 is cut to 440 and one of 0.3 is
    // raised to 84. Very wide or very tall pictures therefore leave bare space inside the
    // thumbnail.
    return std::clamp(ratio.value_or(kUnknownRatio) * height, kMinRatio * height, kMaxRatio * height);
}

std::optional<double> FitShot::knownRatio(const QString& url) {
    const auto it = ratios().constFind(url);
    if (it == ratios().constEnd()) return std::nullopt;
    return *it;
}

// The ratio is looked up with the member _url, not the parameter, which has already been moved
// from. This relies on _url being declared before _ratio.
FitShot::FitShot(QString url, double height, QWidget* parent)
    : QWidget(parent), _url(std::move(url)), _height(height), _ratio(knownRatio(_url)) {
    setObjectName(QStringLiteral("fitShot"));
    _image = new NetImg({.url = _url, .fit = BoxFit::Contain}, this);
    _image->setAttribute(Qt::WA_TransparentForMouseEvents);
    _anim.setEasingCurve(Curves::linear());
    connect(&_anim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setShownWidth(v.toDouble()); });
    // The first width is set without animation, and before learnRatio, which uses the current
    // width as its animation's start.
    setShownWidth(targetWidth());
    if (!_ratio) learnRatio();
}

void FitShot::setClipRadius(double radius) {
    _radius = radius;
    _image->setClipRadius(radius);
    update();
}

void FitShot::setShownWidth(double width) {
    setFixedSize(qRound(width), qRound(_height));
}

// Runs on its own after the constructor drops the task. A failed or empty picture leaves the ratio
// unknown, so the thumbnail keeps its width and a later one for the same address tries again.
QCoro::Task<> FitShot::learnRatio() {
    QPointer<FitShot> self(this);
    const QString url = _url;
    // Awaited apart.
    QCoro::Task<QImage> loading = NetImageLoader::I().load(url);
    const QImage picture = co_await std::move(loading);
    if (picture.isNull() || picture.height() <= 0) co_return;
    const double ratio = double(picture.width()) / picture.height();
    // Stored before the check on self, so the ratio is kept even when the thumbnail was destroyed
    // during the load. That is also why the address was copied to a local.
    ratios().insert(url, ratio);
    if (!self) co_return;
    // Must come before targetWidth() below, which computes the end width from it.
    _ratio = ratio;
    _anim.stop();
    _anim.setStartValue(double(width()));
    _anim.setEndValue(targetWidth());
    // At least 1 ms, because the scaled time may come to 0.
    _anim.setDuration(std::max(1, timescale::ms(kWidthMs)));
    _anim.start();
}

void FitShot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _image->setGeometry(rect());
}

void FitShot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), _radius, _radius);
    // The paper colour shows behind the picture while it loads and beside it where its ratio was
    // cut.
    p.fillPath(box, C::paper);
}

// -------------------------------------------------------------------------- ShotPage

ShotPage::ShotPage(QString url, QWidget* parent) : QWidget(parent), _url(std::move(url)) {
    setObjectName(QStringLiteral("shotPage"));
    _card = new ShotCard(this);
    _card->setObjectName(QStringLiteral("shotCard"));
    _view = new QWidget(_card);
    _view->setObjectName(QStringLiteral("shotZoom"));
    // The view's mouse and wheel events are handled in eventFilter. The picture lets mouse events
    // through, so they reach the view with positions in the view's coordinates.
    _view->installEventFilter(this);
    _image = new NetImg({.url = _url, .fit = BoxFit::Contain}, _view);
    _image->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The card's size depends on the picture, so it is placed again whenever the picture's state
    // changes.
    connect(_image, &NetImg::stateChanged, this, [this] { placeCard(); });
    placeCard();
}

void ShotPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCard();
}

// Sizes the card around the picture and centres it. On a page of 800 x 600 the area is 784 x 584
// and the room inside the border 779 x 579: a 1000 x 500 picture shrinks to 779 x 389.5, while a
// 200 x 100 one keeps its size. Until a picture is there, a 1.4 : 1 shape fills the room. A page
// too small for the border and margins is left as it was.
void ShotPage::placeCard() {
    const QRectF area = QRectF(rect()).adjusted(kCardMargin, kCardMargin, -kCardMargin - kCardShadow,
                                                -kCardMargin - kCardShadow);
    const QSizeF room = area.size() - QSizeF(2 * kCardBorder, 2 * kCardBorder);
    if (room.width() <= 0 || room.height() <= 0) return;
    const QImage picture = _image->image();
    QSizeF shown = picture.isNull() ? QSizeF(FitShot::kUnknownRatio, 1).scaled(room, Qt::KeepAspectRatio)
                                    : QSizeF(picture.size());
    // A picture is fitted into the page, never blown up past its own size.
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = shown.scaled(room, Qt::KeepAspectRatio);
    const QSizeF box = shown + QSizeF(2 * kCardBorder, 2 * kCardBorder);
    const QPointF at(area.left() + (area.width() - box.width()) / 2,
                     area.top() + (area.height() - box.height()) / 2);
    _card->setGeometry(QRectF(at, box + QSizeF(kCardShadow, kCardShadow)).toRect());
    const QRect inner =
        QRectF(kCardBorder, kCardBorder, box.width() - 2 * kCardBorder, box.height() - 2 * kCardBorder)
            .toRect();
    _view->setGeometry(inner);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(inner.size())), kCardRadius - kCardBorder,
                        kCardRadius - kCardBorder);
    // A child widget is clipped to a rectangle only, so without the mask the picture's corners,
    // and a zoomed picture, would cover the card's rounded frame. The radius is reduced by the
    // border to run parallel to the outer one.
    _view->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    // The view may have a new size, so the pan is limited again; the zoom is kept.
    placeImage();
}

// From scale 1 up the picture must cover the view: at scale 2 in a view 400 wide the pan stays
// between -400 and 0. Below 1 it is centred: at 0.8 it is 320 wide and starts at 40. The clamp
// needs the branch, since below 1 its lower bound would exceed its upper one.
void ShotPage::placeImage() {
    const QSizeF view(_view->size());
    const QSizeF size = view * _scale;
    if (_scale >= 1) {
        _pan.setX(std::clamp(_pan.x(), view.width() - size.width(), 0.0));
        _pan.setY(std::clamp(_pan.y(), view.height() - size.height(), 0.0));
    } else {
        _pan = QPointF((view.width() - size.width()) / 2, (view.height() - size.height()) / 2);
    }
    _image->setGeometry(QRectF(_pan, size).toRect());
}

void ShotPage::zoomAt(QPointF at, double factor) {
    const double next = std::clamp(_scale * factor, kMinScale, kMaxScale);
    if (next == _scale) return;
    // Keeps the picture's point under the cursor in place: zooming from 1 to 2 at x = 100 with pan
    // 0 gives pan -100, and the point is again at -100 + 200 = 100. The ratio uses the limited
    // scale, not the requested factor. placeImage may still shift the result to close a gap at the
    // edge.
    _pan = at - (at - _pan) * (next / _scale);
    _scale = next;
    placeImage();
}

bool ShotPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _view) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            const int dy = wheel->angleDelta().y();
            // A purely sideways wheel movement has no vertical delta; it is taken without zooming.
            if (dy != 0) zoomAt(wheel->position(), std::pow(kWheelStep, dy));
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* press = static_cast<QMouseEvent*>(event);
            _dragging = press->button() == Qt::LeftButton;
            _dragFrom = press->position();
            return true;
        }
        case QEvent::MouseMove: {
            auto* move = static_cast<QMouseEvent*>(event);
            if (_dragging && _scale > 1) {
                _pan += move->position() - _dragFrom;
                placeImage();
            }
            // Updated even when nothing is panned, so a drag that becomes effective once the zoom
            // passes 1 starts from the cursor without a jump.
            _dragFrom = move->position();
            return true;
        }
        case QEvent::MouseButtonRelease:
            _dragging = false;
            return true;
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            return QWidget::eventFilter(watched, event);
    }
}

// ------------------------------------------------------------------------- ShotPager

ShotPager::ShotPager(QStringList urls, int index, QWidget* parent) : QWidget(parent), _urls(std::move(urls)) {
    setObjectName(QStringLiteral("shotPager"));
    setFocusPolicy(Qt::StrongFocus);
    // One empty slot per address keeps the page indexes equal to the address indexes.
    for (int i = 0; i < _urls.size(); ++i) _pages.append(nullptr);
    // For an empty list the upper bound is held at 0, which keeps the clamp valid.
    _page = std::clamp(index, 0, std::max(0, count() - 1));
    _offset = _page;
    _anim.setEasingCurve(Curves::easeOut());
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _offset = v.toDouble();
        layoutPages();
    });
}

ShotPage* ShotPager::builtPage(int index) const {
    return index >= 0 && index < _pages.size() ? _pages.at(index).data() : nullptr;
}

// _page is the destination and changes at once, while _offset is the position shown and catches
// up. A second key press in mid-turn thus counts on from the destination: at offset 1.4 on the way
// to 2 it heads for 3, starting at 1.4. The signal goes out when the turn begins, not when it
// ends.
void ShotPager::goTo(int page, bool animated) {
    if (page < 0 || page >= count() || page == _page) return;
    _page = page;
    _anim.stop();
    const int ms = timescale::ms(kPageMs);
    if (animated && ms > 0) {
        _anim.setStartValue(_offset);
        _anim.setEndValue(double(page));
        _anim.setDuration(ms);
        _anim.start();
    } else {
        _offset = page;
        layoutPages();
    }
    Q_EMIT pageChanged(page);
}

void ShotPager::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Right) {
        goTo(_page + 1);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Left) {
        goTo(_page - 1);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ShotPager::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPages();
}

void ShotPager::layoutPages() {
    const int w = width();
    if (w <= 0) return;
    for (int i = 0; i < count(); ++i) {
        const double shift = i - _offset;
        // A page exactly one width away is out of view, so at rest only one page shows. At offset
        // 1.4 and width 800, page 1 lies at -320 and page 2 at 480. Pages that leave the view are
        // hidden, not deleted, and so keep their zoom.
        const bool inView = std::abs(shift) < 1;
        if (inView && !_pages[i]) {
            _pages[i] = new ShotPage(_urls.at(i), this);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            _pages[i]->show();
        }
        if (!_pages[i]) continue;
        _pages[i]->setGeometry(int(std::lround(shift * w)), 0, w, height());
        _pages[i]->setVisible(inView);
    }
}

// ------------------------------------------------------------------------ ShotViewer

ShotViewer::ShotViewer(QStringList urls, int index, QWidget* parent)
    : QWidget(parent), _urls(std::move(urls)) {
    setObjectName(QStringLiteral("shotViewer"));
    _index = std::clamp(index, 0, std::max(0, int(_urls.size()) - 1));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 20);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(9);
    top->addStretch(1);
    // The button callbacks hold this guarded pointer, so one that runs after the viewer is gone
    // does nothing.
    QPointer<ShotViewer> self(this);
    auto* saveBtn =
        new IconBtn({.icon = lineIcon({QStringLiteral("M12 4v11"), QStringLiteral("M7.5 10.5L12 15l4.5-4.5"),
                                       QStringLiteral("M5 19.5h14")},
                                      21),
                     .onTap =
                         [self] {
                             if (self) self->save();
                         },
                     .size = 40});
    saveBtn->setObjectName(QStringLiteral("shotSave"));
    top->addWidget(saveBtn);
    auto* closeBtn =
        new IconBtn({.icon = lineIcon({QStringLiteral("M6 6l12 12"), QStringLiteral("M18 6L6 18")}, 18),
                     .onTap =
                         [self] {
                             if (!self) return;
                             if (Navigator* nav = Navigator::of(self)) nav->remove(self);
                         },
                     .size = 40});
    closeBtn->setObjectName(QStringLiteral("shotClose"));
    top->addWidget(closeBtn);
    column->addLayout(top);

    column->addSpacing(12);
    _pager = new ShotPager(_urls, _index);
    column->addWidget(_pager, 1);
    // Keys go to the pager whenever the viewer is given the focus.
    setFocusProxy(_pager);
    connect(_pager, &ShotPager::pageChanged, this, [this](int page) { setIndex(page); });

    column->addSpacing(14);
    _counter = ui::label(counterText(), 13, 900, &C::ink, 1);
    _counter->setObjectName(QStringLiteral("shotCounter"));
    _counter->setAlignment(Qt::AlignCenter);
    auto* pill = new CounterPill(_counter);
    column->addWidget(pill, 0, Qt::AlignHCenter);

    // These buttons are direct children outside the layout, so they can lie over the pager;
    // placeTurns positions them. A step past either end is ignored by goTo.
    const auto turn = [this, self](const char* name, const char* chevron, int step) {
        auto* button = new IconBtn({.icon = lineIcon({QString::fromLatin1(chevron)}, 20),
                                    .onTap =
                                        [self, step] {
                                            if (self) self->_pager->goTo(self->_index + step);
                                        },
                                    .size = kTurnSize},
                                   this);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(step < 0 ? QStringLiteral("上一张") : QStringLiteral("下一张"));
        return button;
    };
    _previous = turn("shotPrevious", "M15 5l-7 7 7 7", -1);
    _next = turn("shotNext", "M9 5l7 7-7 7", 1);
    // Comes last so that both buttons exist and get their first visibility.
    setIndex(_index);
}

void ShotViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTurns();
}

void ShotViewer::placeTurns() {
    if (!_previous || !_next) return;
    // The layout places the pager first; the buttons rest on its edges, half way down.
    layout()->activate();
    const QRect pager = _pager->geometry();
    const int y = pager.center().y() - _previous->height() / 2;
    _previous->move(pager.left() + kTurnInset, y);
    // QRect::right() is one less than the real edge, hence the + 1: a pager at 16 with width 768
    // puts the 40-wide button at 784 - 10 - 40 = 734.
    _next->move(pager.right() + 1 - kTurnInset - _next->width(), y);
    _previous->raise();
    _next->raise();
}

QString ShotViewer::counterText() const {
    return QStringLiteral("%1 / %2").arg(_index + 1).arg(_urls.size());
}

// Follows the pager and does not move it; to change the page, call the pager's goTo. The label's
// new text may need another width, so the layout is told. With a single picture both buttons are
// hidden.
void ShotViewer::setIndex(int index) {
    _index = index;
    _counter->setText(counterText());
    _counter->updateGeometry();
    if (_previous) _previous->setVisible(_index > 0);
    if (_next) _next->setVisible(_index + 1 < _urls.size());
}

void ShotViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Lets the arrow keys work at once, without a click on the pager first.
    _pager->setFocus(Qt::OtherFocusReason);
}

// A second call while one is running returns at once. The address is taken before the wait, so
// paging on meanwhile does not change what is saved. If the viewer closes during the wait, no
// feedback is shown.
QCoro::Task<> ShotViewer::save() {
    if (_saving) co_return;
    QPointer<ShotViewer> self(this);
    const QString url = _urls.value(_index);
    _saving = true;
    // Awaited apart.
    QCoro::Task<ShotSaver::Result> saving = ShotSaver::I().save(url);
    const ShotSaver::Result result = co_await std::move(saving);
    if (!self) co_return;
    _saving = false;
    if (result.ok())
        saveFeedback(this, QStringLiteral("已保存到图片库 · Brivane开源集"));
    else
        saveFeedback(this, QStringLiteral("保存失败：") + result.error, true);
}

void showShots(QWidget* context, QStringList urls, int index) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav || urls.isEmpty()) return;
    // The viewer is created without a parent and handed to the navigator. An index outside the
    // list is brought into range by the viewer.
    nav->push(new ShotViewer(std::move(urls), index), viewerTransition());
}
