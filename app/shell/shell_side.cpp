/*
 * Lays out, paints and folds the navigation column beside the content pane. Taps leave through the
 * callbacks given to the panel, which does not change the current tab itself; the owner answers
 * with `setCurrent`, and that moves the highlight. `setCollapsed` hands the fold state to the
 * children at once while the panel's width follows in an animation. The user card is written only
 * by `refreshUser`, which runs whenever the account, the tab or the fold state changes.
 */
#include "shell/shell_side.h"

#include "core/api.h"
#include "core/json.h"
#include "core/theme.h"
#include "ui/icons.h"
#include "ui/style.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kFoldMs = 160;

// Works on a copy, so the palette colour stays as it is. The alpha is replaced, not multiplied.
QColor withAlpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t,
                            a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

void setupAnim(QVariantAnimation& a, QWidget* owner, int ms, double value) {
    a.setDuration(ms);
    // Equal start and end values give the animation a current value before its first run, so
    // `valueOf` can be read from the first paint on.
    a.setStartValue(value);
    a.setEndValue(value);
    QObject::connect(&a, &QVariantAnimation::valueChanged, owner, qOverload<>(&QWidget::update));
}

void animateTo(QVariantAnimation& a, double target) {
    // Read before the end points change, since setting them alters the current value. A turn at
    // 0.6 thus runs from 0.6 back to 0 without a jump, over the full duration.
    const double now = a.currentValue().toDouble();
    a.stop();
    a.setStartValue(now);
    a.setEndValue(target);
    a.start();
}

double valueOf(const QVariantAnimation& a) {
    return a.currentValue().toDouble();
}

const QStringList kChevronsLeft = {QStringLiteral("M11 17l-5-5 5-5M18 17l-5-5 5-5")};
const QStringList kChevronsRight = {QStringLiteral("M6 17l5-5-5-5M13 17l5-5-5-5")};
const QStringList kPlus = {QStringLiteral("M12 5v14M5 12h14")};
const QStringList kSignIn = {
    QStringLiteral("M15 3h4a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2h-4M10 17l5-5-5-5M15 12H3")};
const QStringList kPerson = {QStringLiteral("M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4 21a8 8 0 0 1 16 0")};

}  // namespace

// The collapse toggle of the header.
class SideToggle : public QWidget {
public:
    SideToggle(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("sideToggle"));
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // Sets the tooltip for the starting state, through the same path as later changes.
        setCollapsed(false);
    }
    // A click does not turn the arrows by itself; the panel calls this once it has folded.
    void setCollapsed(bool collapsed) {
        _collapsed = collapsed;
        setToolTip(collapsed ? QStringLiteral("展开侧栏") : QStringLiteral("收起侧栏"));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(C::ink, 0.07));
            p.drawRoundedRect(QRectF(rect()), 9, 9);
        }
        LineIcon::paint(p, QRectF(6, 6, 18, 18), _collapsed ? kChevronsRight : kChevronsLeft, {}, C::ink2,
                        2.2);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Qt sends the release to the widget that took the press, even when the pointer has left
        // it. Testing the position lets the user cancel by dragging off.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _onTap();
    }

private:
    std::function<void()> _onTap;
    bool _collapsed = false;
};

// "提交项目": the blue button under the entries.
class SubmitButton : public QWidget {
public:
    SubmitButton(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("submitProject"));
        setFixedHeight(42);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("提交项目"));
    }
    void setCollapsed(bool collapsed) {
        _collapsed = collapsed;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(C::blue());
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        const QFont f = ui::font(13.5, 900);
        const QString text = QStringLiteral("提交项目");
        // The 8 pixels are the gap between icon and label, counted here so that both are centred
        // as one group; collapsed, the icon is centred alone.
        const double textW = _collapsed ? 0 : QFontMetricsF(f).horizontalAdvance(text) + 8;
        // At a width of 200 and a label of 54, `textW` is 62 and the icon starts at 59.5. The
        // label then ends at 140.5, which leaves 59.5 on the right as well.
        const double x = (width() - 19 - textW) / 2.0;
        LineIcon::paint(p, QRectF(x, (height() - 19) / 2.0, 19, 19), kPlus, {}, Qt::white, 2.8);
        if (_collapsed) return;
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(x + 19 + 8, 0, textW, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _onTap();
    }

private:
    std::function<void()> _onTap;
    bool _collapsed = false;
};

// The signed-in user (or the sign-in offer) at the bottom of the panel.
class UserCard : public QWidget {
public:
    UserCard(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("userCard"));
        setFixedHeight(48);
        setCursor(Qt::PointingHandCursor);
    }
    // Takes the whole state in one call, so the card never paints a mix of old and new values. The
    // tooltip keeps the full text for when it is cut short or left out.
    void setState(bool signedIn, QString text, bool current, bool collapsed) {
        _signedIn = signedIn;
        _text = std::move(text);
        _current = current;
        _collapsed = collapsed;
        setToolTip(_text);
        update();
    }
    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlpha(C::ink, 0.10), 1));
        p.setBrush(_current ? C::blueSoft : C::bg);
        // The inset of half a pixel places the one-pixel outline fully inside the widget; on the
        // bare edge half of it would be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
        const double badgeX = _collapsed ? (width() - 30) / 2.0 : 9;
        const QRectF badge(badgeX, (height() - 30) / 2.0, 30, 30);
        p.setPen(Qt::NoPen);
        p.setBrush(C::blueSoft);
        p.drawEllipse(badge);
        LineIcon::paint(p, QRectF(badge.center() - QPointF(8.5, 8.5), QSizeF(17, 17)),
                        _signedIn ? kPerson : kSignIn, {}, C::blue(), 2);
        if (_collapsed) return;
        const QFont f = ui::font(12.5, 800);
        p.setFont(f);
        p.setPen(C::ink);
        // The text starts 9 after the badge and stops 9 before the right edge: at a width of 200
        // the badge ends at 39, so the box runs from 48 to 191.
        const QRectF textBox(badge.right() + 9, 0, width() - badge.right() - 9 - 9, height());
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(f).elidedText(_text, Qt::ElideRight, textBox.width()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _onTap();
    }

private:
    std::function<void()> _onTap;
    bool _signedIn = false, _current = false, _collapsed = false;
    QString _text;
};

// ---- entries ---------------------------------------------------------------------------

const std::vector<SideEntryInfo>& sideEntries() {
    // Built on the first call and kept, so the returned reference stays valid. The order is that
    // of the panel; the Me tab has no entry because the user card leads to it.
    static const std::vector<SideEntryInfo> entries = {
        {ShellTab::Home,
         QStringLiteral("发现"),
         {QStringLiteral("M4 11.5 12 4l8 7.5V20a1 1 0 0 1-1 1h-4.5v-6h-5v6H5a1 1 0 0 1-1-1z")},
         {}},
        {ShellTab::Trends,
         QStringLiteral("开源趋势"),
         {QStringLiteral("M3.5 17.5l6-6 4 4 7-7.5M15 8h5.5v5.5")},
         {}},
        {ShellTab::Accelerator,
         QStringLiteral("加速服务"),
         {QStringLiteral("M13 2 4 14h7l-1 8 9-12h-7z")},
         {}},
        {ShellTab::Community,
         QStringLiteral("社区"),
         {QStringLiteral("M4 5h16v10H10l-4 4v-4H4z")},
         {QStringLiteral("M12 7.5l.9 1.8 1.9.3-1.4 1.3.3 1.9-1.7-.9-1.7.9.3-1.9-1.4-1.3 1.9-.3z")}},
        {ShellTab::Downloads,
         QStringLiteral("下载管理"),
         {QStringLiteral("M12 4v11m0 0-4.5-4.5M12 15l4.5-4.5M5 20h14")},
         {}},
    };
    return entries;
}

SideEntry::SideEntry(SideEntryInfo item, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _info(std::move(item)), _onTap(std::move(onTap)) {
    // Named after the number of the tab, not the position in the list, so reordering the entries
    // keeps the names.
    setObjectName(QStringLiteral("sideEntry%1").arg(int(_info.tab)));
    setFixedHeight(42);
    setCursor(Qt::PointingHandCursor);
    setToolTip(_info.label);
    setupAnim(_sel, this, kFoldMs, 0.0);
    setupAnim(_fold, this, kFoldMs, 0.0);
}

void SideEntry::setSelected(bool selected) {
    // `Shell::rebuild` sets the current tab again when an entrance ends; without this test the
    // highlight would be animated anew.
    if (selected == _selected) return;
    _selected = selected;
    animateTo(_sel, selected ? 1.0 : 0.0);
}

void SideEntry::setCollapsed(bool collapsed) {
    if (collapsed == _collapsed) return;
    _collapsed = collapsed;
    animateTo(_fold, collapsed ? 1.0 : 0.0);
}

QColor SideEntry::foreground() const {
    // Follows the same animation as the background, so text, icon and highlight change together.
    return mix(C::ink2, C::blue(), valueOf(_sel));
}

void SideEntry::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = valueOf(_sel), f = valueOf(_fold);
    if (s > 0) {
        p.setPen(Qt::NoPen);
        // Scales the colour's own alpha: one of 0.8 is painted at 0.4 halfway through the change.
        p.setBrush(withAlpha(C::blueSoft, C::blueSoft.alphaF() * s));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    const QColor fg = foreground();
    // The icon slides from 12 pixels to the middle as the entry folds. The middle is taken from
    // the current width, which is itself changing; at a width of 48 it ends at 13.5.
    const double iconX = lerp(12, (width() - 21) / 2.0, f);
    LineIcon::paint(p, QRectF(iconX, (height() - 21) / 2.0, 21, 21), _info.stroked, _info.filled, fg, 2.25);
    // While folding, the label is still painted and fades out; it is skipped only once the fold is
    // complete. Unfolding clears `_collapsed` first, so the label fades in from the start.
    if (_collapsed && f >= 1) return;
    p.setOpacity(1 - f);
    p.setFont(ui::font(13.5, 800));
    p.setPen(fg);
    // The lower bound matters in a narrow entry: at a width of 48 with the icon at 13.5 the sum is
    // -9.5, and the box gets no width.
    const QRectF textBox(iconX + 21 + 11, 0, std::max(0.0, width() - iconX - 21 - 11 - 12), height());
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(_info.label, Qt::ElideRight, textBox.width()));
}

void SideEntry::mouseReleaseEvent(QMouseEvent* e) {
    // Calling an empty `std::function` throws, so an entry without a callback ignores the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
}

// ---- panel -----------------------------------------------------------------------------

ShellSidePanel::ShellSidePanel(std::function<void(ShellTab)> onEntry, std::function<void()> onSubmit,
                               std::function<void()> onUserCard, QWidget* parent)
    : QWidget(parent),
      _onEntry(std::move(onEntry)),
      _onSubmit(std::move(onSubmit)),
      _onUserCard(std::move(onUserCard)) {
    setObjectName(QStringLiteral("sidePanel"));
    setFixedWidth(kExpandedWidth);
    _width.setDuration(180);
    // Each step fixes a new width, so the surrounding layout passes the space gained or lost to
    // the content pane.
    connect(&_width, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setFixedWidth(qRound(v.toDouble())); });
    // Must precede `refreshUser`, which writes to the card created here.
    buildSide();
    connect(&Api::I().me, &ObservableBase::changed, this, &ShellSidePanel::refreshUser);
    refreshUser();
}

void ShellSidePanel::buildSide() {
    _col = new QVBoxLayout(this);
    _col->setContentsMargins(14, 12, 15, 14);
    _col->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    // An empty widget that only reserves the place of the heading; `paintEvent` draws the text at
    // its geometry.
    auto* label = new QWidget(this);
    label->setFixedHeight(30);
    label->setObjectName(QStringLiteral("sideHeaderLabel"));
    _headerLabel = label;
    header->addWidget(label, 1);
    // Negates the state at the moment of the click, so one callback serves both directions.
    _toggle = new SideToggle([this] { setCollapsed(!_collapsed); }, this);
    header->addWidget(_toggle, 0, Qt::AlignRight);
    _col->addLayout(header);
    _col->addSpacing(8);

    for (const auto& item : sideEntries()) {
        const ShellTab tab = item.tab;
        auto* entry = new SideEntry(
            item, [this, tab] { _onEntry(tab); }, this);
        entry->setSelected(tab == _current);
        _entries.push_back(entry);
        _col->addWidget(entry);
        _col->addSpacing(6);
    }
    _col->addSpacing(8);
    _submit = new SubmitButton([this] { _onSubmit(); }, this);
    _col->addWidget(_submit);
    // Takes up the spare height and so keeps the user card at the bottom.
    _col->addStretch(1);
    _card = new UserCard([this] { _onUserCard(); }, this);
    _col->addWidget(_card);
}

void ShellSidePanel::setCurrent(ShellTab tab) {
    _current = tab;
    // For the Me tab no entry matches, so all highlights go out and `refreshUser` marks the card
    // instead.
    for (auto* e : _entries) e->setSelected(e->tab() == tab);
    refreshUser();
}

void ShellSidePanel::setCollapsed(bool collapsed) {
    if (collapsed == _collapsed) return;
    _collapsed = collapsed;
    // The right margin keeps one pixel for the edge line.
    const int side = collapsed ? 9 : 14;
    _col->setContentsMargins(side, 12, side + 1, 14);
    _headerLabel->setVisible(!collapsed);
    _toggle->setCollapsed(collapsed);
    for (auto* e : _entries) e->setCollapsed(collapsed);
    _submit->setCollapsed(collapsed);
    refreshUser();
    _width.stop();
    // Starting from the actual width lets a toggle in the middle of the movement turn round
    // without a jump.
    _width.setStartValue(double(width()));
    _width.setEndValue(double(collapsed ? kCollapsedWidth : kExpandedWidth));
    _width.start();
}

QString ShellSidePanel::userCardText() const {
    return _card->text();
}

void ShellSidePanel::refreshUser() {
    // An empty value means nobody is signed in, and the card keeps the sign-in offer. Otherwise
    // the first text that is not empty wins: name, then username, then a general label.
    const auto& me = Api::I().me.value();
    QString text = QStringLiteral("登录Brivane账户");
    if (me) {
        text = json::str(*me, QStringLiteral("name"));
        if (text.isEmpty()) text = json::str(*me, QStringLiteral("username"));
        if (text.isEmpty()) text = QStringLiteral("Brivane用户");
    }
    _card->setState(me.has_value(), text, _current == ShellTab::Me, _collapsed);
}

void ShellSidePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::paper);
    // Draws the edge line in the last pixel column, which the layout's right margin keeps free of
    // children.
    p.fillRect(QRect(width() - 1, 0, 1, height()), withAlpha(C::ink, 0.10));
    if (_collapsed) return;
    // The header label is painted here so it follows the palette.
    p.setFont(ui::font(11.5, 800));
    p.setPen(C::ink3);
    // The label is a direct child, so its geometry is already in the panel's coordinates.
    const QRect box = _headerLabel->geometry();
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("功能导航"));
}
