/*
 * Builds and paints the strip along the top of the window and turns pointer input on it into
 * actions. buildBar lays the children out from left to right and gives them copies of the two
 * callbacks. A menu choice travels from the pop-up made in DesktopMenu::open to onMenu, while
 * toggleMaximize serves both the maximise button and a double click on the drag stretch.
 * Minimising, closing and dragging go straight to WindowManager. Painting reads the palette in C
 * each time, so a theme change needs only a repaint.
 */
#include "shell/shell_titlebar.h"

#include "core/theme.h"
#include "platform/window_manager.h"
#include "ui/logo.h"
#include "ui/style.h"

#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kBarHeight = 42;

// Takes the colour by value, so the shared palette entry passed in keeps its own alpha. The range
// of `a` is 0 to 1: 0.06 gives a tint of about 6 percent.
QColor withAlpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

// The logo at 20 × 20 with rounded corners.
class Logo : public QWidget {
public:
    explicit Logo(QWidget* parent) : QWidget(parent) {
        setFixedSize(20, 20);
        _pix = QPixmap::fromImage(logoImage());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Without a logo image the widget stays blank but still holds its 20 × 20 place in the
        // row.
        if (_pix.isNull()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        // The clip has to be set before the pixmap is drawn, since that is what cuts the corners.
        // The whole pixmap is scaled to the widget, so an image that is not square would be
        // stretched.
        clip.addRoundedRect(QRectF(rect()), 6, 6);
        p.setClipPath(clip);
        p.drawPixmap(QRectF(rect()), _pix, QRectF(_pix.rect()));
    }

private:
    QPixmap _pix;
};

// The product name, painted so it follows the palette.
class BarName : public QWidget {
public:
    explicit BarName(QWidget* parent) : QWidget(parent) {
        // Measured once, with the same font that paintEvent uses; change both together or the name
        // is cut off. The 2 extra pixels leave room for glyph edges.
        setFixedWidth(QFontMetrics(ui::font(12.5, 800)).horizontalAdvance(text()) + 2);
    }
    static QString text() { return QStringLiteral("Brivane开源集"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(ui::font(12.5, 800));
        p.setPen(C::ink);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// Called anew for each opened menu, so the list takes the palette of that moment. A list that is
// already open keeps its colours. name() yields #rrggbb, so any alpha in these colours is dropped.
QString menuStyle() {
    return QStringLiteral(
               "QMenu{background:%1;border:2px solid %2;border-radius:12px;padding:6px;}"
               "QMenu::item{color:%3;padding:8px 22px 8px 14px;border-radius:8px;font-size:13px;"
               "font-weight:700;}"
               "QMenu::item:selected{background:%4;}")
        .arg(C::paper.name(), C::line.name(), C::ink.name(), C::blueSoft.name());
}

}  // namespace

const std::vector<DesktopMenuEntry>& settingsMenuEntries() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order here is the order on screen.
    static const std::vector<DesktopMenuEntry> entries = {
        {MenuAction::Theme, QStringLiteral("外观")},
        {MenuAction::Downloads, QStringLiteral("下载管理")},
        {MenuAction::DownloadFolder, QStringLiteral("下载目录")},
        {MenuAction::NotifySettings, QStringLiteral("通知设置")},
        {MenuAction::ClearCache, QStringLiteral("清除缓存")},
        {MenuAction::CheckUpdate, QStringLiteral("检查更新")},
    };
    return entries;
}

const std::vector<DesktopMenuEntry>& helpMenuEntries() {
    static const std::vector<DesktopMenuEntry> entries = {
        {MenuAction::About, QStringLiteral("关于Brivane")},
        {MenuAction::Terms, QStringLiteral("用户协议")},
        {MenuAction::Privacy, QStringLiteral("隐私政策")},
    };
    return entries;
}

// ---- DesktopMenu -----------------------------------------------------------------------

DesktopMenu::DesktopMenu(QString title, std::vector<DesktopMenuEntry> entries,
                         std::function<void(MenuAction)> onChoose, QWidget* parent)
    : QWidget(parent),
      _title(std::move(title)),
      _entries(std::move(entries)),
      _onChoose(std::move(onChoose)) {
    setObjectName(QStringLiteral("desktopMenu"));
    setToolTip(_title);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QSize DesktopMenu::sizeHint() const {
    // Must match the font in paintEvent. The additions are split over both sides: a title 26 wide
    // and 17 high asks for 46 × 31, which leaves 10 pixels left and right and 7 above and below.
    const QFontMetrics fm(ui::font(12.5, 700));
    return {fm.horizontalAdvance(_title) + 20, fm.height() + 14};
}

QMenu* DesktopMenu::open() {
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed, so the pointer returned by open() must not be kept
    // beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Rounded corners need the pop-up's own window to be see-through.
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setStyleSheet(menuStyle());
    for (const auto& e : _entries) {
        QAction* a = menu->addAction(e.text);
        // Copied because the lambda runs long after the loop, when `e` no longer exists.
        const MenuAction action = e.action;
        connect(a, &QAction::triggered, this, [this, action] {
            if (_onChoose) _onChoose(action);
        });
    }
    // The pop-up takes the pointer, so no leave event arrives: look again when it closes.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        // The cursor position is global and has to be mapped into this widget first. Closing the
        // list with the pointer elsewhere clears the tint; closing it over the title keeps it.
        _hover = rect().contains(mapFromGlobal(QCursor::pos()));
        update();
    });
    // Puts the list's top left corner at the title's bottom left. popup() returns at once, unlike
    // exec(), so a choice arrives later through `triggered`.
    menu->popup(mapToGlobal(QPoint(0, height())));
    return menu;
}

void DesktopMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_hover) {
        p.setPen(Qt::NoPen);
        // The tint goes down before the text so that the title stays on top. It is 4 pixels short
        // of the widget at top and bottom.
        p.setBrush(withAlpha(C::ink, 0.06));
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 4, 0, -4), 8, 8);
    }
    p.setFont(ui::font(12.5, 700));
    p.setPen(C::ink2);
    p.drawText(rect(), Qt::AlignCenter, _title);
}

void DesktopMenu::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) open();
}

void DesktopMenu::enterEvent(QEnterEvent*) {
    _hover = true;
    update();
}

void DesktopMenu::leaveEvent(QEvent*) {
    _hover = false;
    update();
}

// ---- DesktopWindowButton ----------------------------------------------------------------

DesktopWindowButton::DesktopWindowButton(Glyph glyph, std::function<void()> action, QString tooltip,
                                         bool danger, QWidget* parent)
    : QWidget(parent), _glyph(glyph), _action(std::move(action)), _danger(danger) {
    setObjectName(QStringLiteral("windowButton"));
    setFixedSize(46, kBarHeight);
    setToolTip(tooltip);
    setAttribute(Qt::WA_Hover);
}

QColor DesktopWindowButton::background() const {
    // At rest the bar's own background shows through, because filling with a transparent colour
    // changes nothing.
    if (!_hover) return Qt::transparent;
    return _danger ? QColor::fromRgba(kDangerHover) : withAlpha(C::ink, 0.07);
}

void DesktopWindowButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), background());
    // The glyph in a 17-pixel box, drawn with the line weight of the icon set.
    const QRectF box(QPointF(width() / 2.0 - 8.5, height() / 2.0 - 8.5), QSizeF(17, 17));
    QPen pen(C::ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Leaves an 11-pixel square for the glyph. In a 46 × 42 button the box starts at (14.5, 12.5),
    // so the strokes run from 17.5 to 28.5 across and from 15.5 to 26.5 down.
    const QRectF in = box.adjusted(3, 3, -3, -3);
    switch (_glyph) {
        case Glyph::Minimise:
            p.drawLine(QPointF(in.left(), in.center().y()), QPointF(in.right(), in.center().y()));
            break;
        case Glyph::Maximise:
            p.drawRoundedRect(in, 1.5, 1.5);
            break;
        case Glyph::Close:
            p.drawLine(in.topLeft(), in.bottomRight());
            p.drawLine(in.topRight(), in.bottomLeft());
            break;
    }
}

void DesktopWindowButton::enterEvent(QEnterEvent*) {
    _hover = true;
    update();
}

void DesktopWindowButton::leaveEvent(QEvent*) {
    _hover = false;
    update();
}

void DesktopWindowButton::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on release, not on press: moving off the button before letting go cancels the click. An
    // empty action is ignored.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _action)
        _action();
}

// ---- DragArea --------------------------------------------------------------------------

DragArea::DragArea(std::function<void()> onDoubleClick, QWidget* parent)
    : QWidget(parent), _onDoubleClick(std::move(onDoubleClick)) {
    setObjectName(QStringLiteral("dragArea"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void DragArea::mousePressEvent(QMouseEvent* event) {
    _armed = event->button() == Qt::LeftButton;
    _pressAt = event->position().toPoint();
}

void DragArea::mouseMoveEvent(QMouseEvent* event) {
    if (!_armed || !(event->buttons() & Qt::LeftButton)) return;
    // A small tremble during a click must not move the window. Moving by (1, 1) gives 2 and waits;
    // (2, 1) gives 3 and starts the drag.
    if ((event->position().toPoint() - _pressAt).manhattanLength() < 3) return;
    // Disarmed before the call, so one press starts at most one drag.
    _armed = false;
    WindowManager::I()->startDragging();
}

void DragArea::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this event in place of the second press, so the first press may still have the area
    // armed. Clearing it keeps a small movement with the button held from starting a drag after
    // the toggle.
    _armed = false;
    if (event->button() == Qt::LeftButton && _onDoubleClick) _onDoubleClick();
}

// ---- ShellTitleBar ---------------------------------------------------------------------

ShellTitleBar::ShellTitleBar(std::function<void(MenuAction)> onMenu, std::function<void()> toggleMaximize,
                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("shellTitleBar"));
    setFixedHeight(kBarHeight);
    buildBar(std::move(onMenu), std::move(toggleMaximize));
}

void ShellTitleBar::buildBar(std::function<void(MenuAction)> onMenu, std::function<void()> toggleMaximize) {
    auto* row = new QHBoxLayout(this);
    // The bottom pixel is left out of the row for the dividing line drawn in paintEvent.
    row->setContentsMargins(0, 0, 0, 1);
    row->setSpacing(0);
    row->addSpacing(10);
    row->addWidget(new Logo(this));
    row->addSpacing(8);
    row->addWidget(new BarName(this));
    row->addSpacing(16);
    // Both menus report to the same callback; the MenuAction value alone tells which entry was
    // chosen.
    row->addWidget(new DesktopMenu(QStringLiteral("设置"), settingsMenuEntries(), onMenu, this));
    row->addWidget(new DesktopMenu(QStringLiteral("帮助"), helpMenuEntries(), onMenu, this));
    // The only child with a stretch factor: it takes the spare width and so pushes the window
    // buttons to the right edge.
    row->addWidget(new DragArea(toggleMaximize, this), 1);
    using G = DesktopWindowButton::Glyph;
    row->addWidget(new DesktopWindowButton(
        G::Minimise, [] { WindowManager::I()->minimize(); }, QStringLiteral("最小化"), false, this));
    row->addWidget(
        new DesktopWindowButton(G::Maximise, toggleMaximize, QStringLiteral("最大化"), false, this));
    row->addWidget(new DesktopWindowButton(
        G::Close, [] { WindowManager::I()->close(); }, QStringLiteral("关闭"), true, this));
}

void ShellTitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::paper);
    // Drawn after the fill, which would otherwise cover it: a line one pixel high along the bottom
    // edge.
    p.fillRect(QRect(0, height() - 1, width(), 1), withAlpha(C::ink, 0.10));
}
