/*
 * Shows the release files of a project as a sheet with platform tabs, a list of packages, an
 * optional bar for the official address and a link to a guide. showDownloadPackages wraps the
 * picker in a sheet and turns the way it closes into the chosen package or none. The picker builds
 * its frame once; after that a tapped tab recomputes the shared _plan in buildTabs, and buildList
 * then draws that plan's rows, so the two must run in this order. Choices leave the widget through
 * the callbacks in its arguments. The small widgets at the top serve this layout alone.
 */
#include "downloads/package_picker.h"

#include "core/api.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/theme.h"
#include "platform/url_launcher.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/routes.h"
#include "ui/save_feedback.h"
#include "ui/sheet.h"
#include "ui/ui.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kGuideArticleId = 3421;
const char* const kGuideArticleTitle = "GitHub资源下载攻略";
constexpr double kChipPx = 11.5;
constexpr int kScrollGap = 8;

// Lays its items out left to right and wraps them onto new lines.
class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget* parent, int hSpacing, int vSpacing) : QLayout(parent), _h(hSpacing), _v(vSpacing) {
        // arrange() works on the bare rectangle and does not look at margins, so they are set to
        // zero to keep the style's defaults from being reported.
        setContentsMargins(0, 0, 0, 0);
    }
    // A layout owns its items, and a custom one has to free them itself. takeAt(0) returns null
    // once the list is empty, which ends the loop. The widgets inside belong to their parent
    // widget and are not deleted here.
    ~FlowLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { _items.append(item); }
    int count() const override { return int(_items.size()); }
    // QList::value gives null for an index out of range, and Qt relies on that null to know where
    // the items end.
    QLayoutItem* itemAt(int i) const override { return _items.value(i); }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < _items.size() ? _items.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the same wrapping code that places the items, so the height promised for a
    // width is the height later used.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override {
        // The base class remembers the rectangle; without this call geometry() would not report
        // the area in use.
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    // Large enough for the widest and the tallest single item. The height of several lines is not
    // in here, it comes from heightForWidth.
    QSize minimumSize() const override {
        QSize size;
        for (const QLayoutItem* item : _items) size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    // Walks the items once, moving them just when `apply` is set, and returns the height used.
    // With width 100, spacing 6 and three items of 40 by 20, the first two start at 0 and 46; the
    // third would run from 92 to 132, so it wraps to y 26 and the result is 46.
    int arrange(const QRect& rect, bool apply) const {
        int x = rect.x();
        int y = rect.y();
        int lineHeight = 0;
        for (QLayoutItem* item : _items) {
            const QSize hint = item->sizeHint();
            // The first item of a line is not wrapped even if it is too wide, which would merely
            // leave an empty line above it. QRect::right() is x + width - 1, hence the + 1 to let
            // an item end exactly at the edge.
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += lineHeight + _v;
                lineHeight = 0;
            }
            if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + _h;
            // The tallest item so far sets how far down the next line starts.
            lineHeight = std::max(lineHeight, hint.height());
        }
        // Taking rect.y() off makes this a height rather than a position; without items it is 0.
        return y + lineHeight - rect.y();
    }

    QList<QLayoutItem*> _items;
    int _h;
    int _v;
};

// A vertical scroll view only as tall as its content asks for; the sheet's height limit
// shrinks it, and then it scrolls.
class PackageList : public QScrollArea {
public:
    explicit PackageList(QWidget* parent = nullptr) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        // The content follows the viewport's width, so its rows wrap instead of being cut off;
        // sideways scrolling is switched off to match.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        viewport()->setAutoFillBackground(false);
        // The range changes when the content or the view changes height, which is when the bar
        // appears or goes away.
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int) { keepClear(); });
    }
    // Replaces the content (deleting the previous one) and starts at its top.
    void setContent(QWidget* content) {
        setWidget(content);
        // setWidget turns the content's background on; the sheet paints its own.
        content->setAutoFillBackground(false);
        // Called directly as well, because new content starts without the margin and the range
        // need not change when it replaces content of the same height.
        keepClear();
        verticalScrollBar()->setValue(0);
        // Tells the parent layout to ask for sizeHint again, since the new content may be taller
        // or shorter.
        updateGeometry();
    }
    QSize sizeHint() const override {
        const QWidget* content = widget();
        if (!content) return {0, 0};
        // Before the first layout the viewport can be very narrow, which would make wrapped text
        // look far too tall. 320 is the floor: a viewport of 100 is measured at 320, one of 480 at
        // 480.
        const int w = std::max(viewport()->width(), 320);
        const int h =
            content->hasHeightForWidth() ? content->heightForWidth(w) : content->sizeHint().height();
        return {content->sizeHint().width(), h};
    }
    // Lets a height limit squeeze the list down to 120 but asks for no more than the content
    // needs: 600 gives 120, 80 gives 80.
    QSize minimumSizeHint() const override { return {0, std::min(sizeHint().height(), 120)}; }

private:
    // Rows keep clear of the scroll bar while it shows.
    void keepClear() {
        // A maximum above 0 means there is something to scroll. Until setContent has run there is
        // no content and nothing happens.
        if (QWidget* content = widget(); content && content->layout())
            content->layout()->setContentsMargins(0, 0, verticalScrollBar()->maximum() > 0 ? kScrollGap : 0,
                                                  0);
    }
};

// A row of chips that scrolls sideways, by the wheel too, without a scroll bar of its own.
class ChipStrip : public QScrollArea {
public:
    explicit ChipStrip(QWidget* parent = nullptr) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
    }

protected:
    void wheelEvent(QWheelEvent* event) override {
        const QPoint d = event->angleDelta();
        QScrollBar* bar = horizontalScrollBar();
        // With nothing to scroll the event is ignored, so Qt offers it to the parent widget and
        // the wheel is not swallowed here.
        if (bar->maximum() <= 0) {
            event->ignore();
            return;
        }
        // A sideways delta wins; otherwise the vertical one is used, so an ordinary wheel works
        // too. Turning down by one notch, -120, moves the strip 120 to the right, and the scroll
        // bar limits the value to its range.
        bar->setValue(bar->value() - (d.x() != 0 ? d.x() : d.y()));
        event->accept();
    }
};

// A flat text button: an icon and a label, in one colour.
class TextButton : public QAbstractButton {
public:
    // The icon becomes a child of the button through the layout, so the caller hands over its
    // ownership. The text is also set on the button itself, though the label is what draws it.
    TextButton(QWidget* icon, const QString& text, QColor color, QWidget* parent = nullptr)
        : QAbstractButton(parent) {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(6);
        // Without this, a click on the icon would go to the icon; the label below needs it for the
        // same reason.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto* label = new ElidedLabel(text);
        label->setMaxLines(1);
        label->setFontPx(13.5, 900);
        label->setColor(color);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label, 0, Qt::AlignVCenter);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The button's size is that of its icon and label, which the layout knows.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // QAbstractButton leaves this function pure virtual, so it has to be defined. It is empty
    // because the child widgets paint themselves.
    void paintEvent(QPaintEvent*) override {}
};

// A faint full-width rule.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // A copy, so lowering the alpha does not touch the shared theme colour.
        QColor c = C::line;
        c.setAlphaF(0.12);
        p.fillRect(rect(), c);
    }
};

// A row on `body` that starts with a glyph.
QHBoxLayout* glyphRow(QWidget* body, const QString& glyph, double size, int spacing) {
    // Passing `body` installs the row as its layout; callers go on adding to the returned row, to
    // the right of the glyph.
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    row->addWidget(new Gi(glyph, std::nullopt, size), 0, Qt::AlignVCenter);
    return row;
}

QString pickerButtonText(const DownloadPackage& p, bool accelerated) {
    // Checked first: a page is opened, not downloaded, so the accelerated setting does not matter
    // for it.
    if (p.isOfficial()) return QStringLiteral("打开");
    return accelerated ? QStringLiteral("选线路") : QStringLiteral("下载");
}

// The guide that explains the kinds of release files, an article of the store's site.
QJsonObject guideArticle() {
    return QJsonObject{
        {QStringLiteral("id"), kGuideArticleId},
        {QStringLiteral("title"), QString::fromUtf8(kGuideArticleTitle)},
        {QStringLiteral("url"),
         Api::configuredSite() + QStringLiteral("/archives/") + QString::number(kGuideArticleId)},
    };
}

}  // namespace

DownloadPackagePicker::DownloadPackagePicker(DownloadPackagePickerArgs args, QWidget* parent)
    : QWidget(parent), _a(std::move(args)) {
    setObjectName(QStringLiteral("downloadPackagePicker"));
    build();
}

// Creates the parts from top to bottom. The tab strip and the list are added as empty containers
// here and filled at the end, so later refreshes can replace their contents and leave the rest
// alone.
void DownloadPackagePicker::build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(buildHeader());

    if (!_a.version.isEmpty()) {
        QString line = _a.version;
        if (_a.isPreRelease) line += QStringLiteral(" · 测试版");
        auto* version = ui::label(line, 12.5, 700, &C::ink3);
        version->setObjectName(QStringLiteral("versionLine"));
        version->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        col->addWidget(version);
    }

    auto* tabScroll = _tabScroll = new ChipStrip;
    tabScroll->setObjectName(QStringLiteral("platformTabs"));
    _tabs = new QWidget;
    _tabRow = new QHBoxLayout(_tabs);
    _tabRow->setContentsMargins(0, 0, 0, 0);
    _tabRow->setSpacing(0);
    tabScroll->setWidget(_tabs);
    // setWidget turns the content's background on; the sheet paints its own.
    _tabs->setAutoFillBackground(false);
    col->addWidget(tabScroll);

    _list = new PackageList;
    _list->setObjectName(QStringLiteral("packageList"));
    // The stretch gives the list the spare height; the other parts keep their own.
    col->addWidget(_list, 1);

    // Trimmed before the test, so an address of nothing but spaces brings up no bar.
    if (!_a.officialUrl.trimmed().isEmpty()) col->addWidget(buildOfficialBar());
    col->addWidget(new Divider);
    col->addWidget(buildGuide(), 0, Qt::AlignHCenter);

    // buildTabs computes _plan and buildList reads it, so this order must stay.
    buildTabs();
    buildList();
}

QWidget* DownloadPackagePicker::buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    constexpr int kClose = 38;
    // As wide as the close button on the other side, which keeps the title centred in the sheet.
    row->addSpacing(kClose);
    auto* title = ui::label(_a.title, 20, 900, &C::ink, 2);
    title->setObjectName(QStringLiteral("pickerTitle"));
    title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    row->addWidget(title, 1);
    auto* close =
        new IconBtn({.icon = new LineIcon({QStringLiteral("M6 6l12 12M18 6L6 18")}, {}, &C::ink, 18, 2.4),
                     .onTap =
                         [this] {
                             if (_a.onClose) _a.onClose();
                         },
                     .size = kClose});
    close->setObjectName(QStringLiteral("pickerClose"));
    close->setToolTip(QStringLiteral("关闭"));
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

// Remembers the choice and redraws both parts, as the plan's selection, recommendation and rows
// may all change with it.
void DownloadPackagePicker::selectPlatform(PackagePlatform platform) {
    _platform = platform;
    buildTabs();
    buildList();
}

void DownloadPackagePicker::buildTabs() {
    // _platform is empty until a tab is tapped, and the plan then makes its own selection. The
    // rest of this function and buildList read the plan and not _platform.
    _plan = planPackagePicker(_a.packages, _platform, _a.isPreRelease, _a.device, _a.arch);
    // The tapped chip is still in its own event handler: it goes later.
    while (QLayoutItem* item = _tabRow->takeAt(0)) {
        // The stretch at the end of the row is an item without a widget, hence the test.
        if (QWidget* w = item->widget()) {
            // Hidden at once, because the old chip stays a child of the strip until the event loop
            // deletes it and would otherwise show among the new ones.
            w->hide();
            w->deleteLater();
        }
        // Frees just the layout's item; the widget's deletion is scheduled above.
        delete item;
    }
    _tabScroll->setVisible(!_plan.tabs.isEmpty());
    int height = 0;
    for (PackagePlatform p : _plan.tabs) {
        auto* chip = new PickChip({.label = packagePlatformLabel(p),
                                   .selected = _plan.selected == p,
                                   .onTap = [this, p] { selectPlatform(p); },
                                   .color = &C::ink});
        chip->setObjectName(QStringLiteral("platformChip"));
        // The selected chip is filled with the ink colour, so its label switches to the background
        // colour to stay readable.
        if (_plan.selected == p) chip->labelWidget()->setColor(&C::bg);
        _tabRow->addWidget(chip);
        height = std::max(height, chip->sizeHint().height());
    }
    // Takes up the spare width, which keeps the chips together on the left.
    _tabRow->addStretch(1);
    // A scroll area does not shrink to its content by itself, so the strip is fixed to the tallest
    // chip. It is set anew on each rebuild; without tabs it is 0 and the strip is hidden.
    _tabScroll->setFixedHeight(height);
}

void DownloadPackagePicker::buildList() {
    // Builds a whole new content widget; setContent then deletes the old one with its rows and
    // scrolls back to the top.
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    if (_plan.rows.isEmpty()) {
        auto* empty = ui::label(_a.emptyMessage, 14, 700, &C::ink2, 4);
        empty->setObjectName(QStringLiteral("emptyMessage"));
        empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        col->addSpacing(24);
        col->addWidget(empty);
        col->addSpacing(24);
    } else {
        // Packages compare by identity, and copies share it, so the row marked is the very package
        // the plan recommends and not another with equal contents.
        for (const DownloadPackage& p : _plan.rows)
            col->addWidget(buildRow(p, _plan.recommended && *_plan.recommended == p));
    }
    // Keeps the rows at the top when the view is taller than they are.
    col->addStretch(1);
    // The cast holds because build() creates _list as a PackageList; whoever changes that type
    // must change this line too.
    static_cast<PackageList*>(_list)->setContent(content);
}

// Lays out one package as a glyph, a text column and a button inside a framed box. The texts come
// from the package alone; `recommended` adds the label above the name and changes the box's colour
// and object name.
QWidget* DownloadPackagePicker::buildRow(const DownloadPackage& p, bool recommended) {
    auto* body = new QWidget;
    QHBoxLayout* row = glyphRow(body, QStringLiteral("download"), 30, 12);

    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(5);
    if (recommended) {
        auto* fits = ui::label(QStringLiteral("适合本机"), 11.5, 900, C::blue());
        fits->setObjectName(QStringLiteral("fitsLabel"));
        text->addWidget(fits);
    }
    // A file shows its own name. An official entry, or a file whose name is missing or null, shows
    // the package's title instead.
    const QJsonValue name = p.asset().value(QLatin1String("name"));
    const QString mainText =
        p.isOfficial() || name.isUndefined() || name.isNull() ? p.title() : json::text(name);
    auto* main = ui::label(mainText, 14.5, 800, &C::ink, 2);
    // File names often have no spaces, so breaks are allowed after these characters to let a long
    // one wrap.
    main->setBreakAfter(QStringLiteral(".-_"));
    main->setObjectName(QStringLiteral("packageName"));
    text->addWidget(main);

    QStringList chips;
    // An official entry already has its title as the main text, so it is not repeated as a chip;
    // files of platform `other` get none either. The remaining chips are added when their text is
    // not empty.
    if (!p.isOfficial() && p.platform() != PackagePlatform::other) chips << p.title();
    if (const QString arch = p.archLabel(); !arch.isEmpty()) chips << arch;
    if (const QString variant = p.variantLabel(); !variant.isEmpty()) chips << variant;
    if (!p.suffix().isEmpty()) chips << p.suffix().toUpper();
    bool sizeOk = false;
    // Goes through text so that one parse covers the value, with spaces removed. If it is not a
    // whole number, or not above 0, the size is left out.
    const qint64 size = json::text(p.asset().value(QLatin1String("size"))).trimmed().toLongLong(&sizeOk);
    const bool showSize = sizeOk && size > 0;
    if (!chips.isEmpty() || showSize) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("packageChips"));
        auto* flow = new FlowLayout(line, 6, 6);
        for (int i = 0; i < chips.size(); ++i) {
            // The first chip stands out in blue, whichever it is: usually the title, but the
            // architecture, variant or suffix when those before it are absent.
            auto* tag = i == 0 ? new Tag({.text = chips[i], .bg = C::blue(), .fg = QColor(Qt::white)})
                               : new Tag({.text = chips[i], .bg = &C::bg, .fg = &C::ink});
            flow->addWidget(tag);
        }
        if (showSize) {
            auto* sizeLabel = ui::label(fmt::sizeFmt(double(size)), kChipPx, 700, &C::ink2);
            sizeLabel->setObjectName(QStringLiteral("packageSize"));
            // The flow places items at their size hint, and the fixed policy keeps the label from
            // asking for more.
            sizeLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            flow->addWidget(sizeLabel);
        }
        text->addWidget(line);
    }
    row->addLayout(text, 1);

    // The handler captures its own copy of the package, as `p` is a reference that may be gone by
    // the time of the tap. The copy keeps the identity, so the caller gets a package equal to the
    // one passed in.
    auto* button = new PillBtn({.label = pickerButtonText(p, _a.accelerated),
                                .color = C::blue(),
                                .textColor = QColor(Qt::white),
                                .onTap =
                                    [this, p] {
                                        if (_a.onSelect) _a.onSelect(p);
                                    },
                                .height = 36});
    button->setObjectName(QStringLiteral("packageButton"));
    row->addWidget(button, 0, Qt::AlignVCenter);

    auto* box = new Brutal({.child = body,
                            .color = recommended ? ColorRef(&C::blueSoft) : ColorRef(&C::paper),
                            .radius = 16,
                            .depth = 0,
                            .border = 2,
                            .padding = QMarginsF(12, 10, 12, 10)});
    box->setObjectName(recommended ? QStringLiteral("recommendedRow") : QStringLiteral("packageRow"));
    return box;
}

QWidget* DownloadPackagePicker::buildOfficialBar() {
    // Shown trimmed, and the copy and open handlers trim in the same way, so the address seen is
    // the address used.
    const QString url = _a.officialUrl.trimmed();
    auto* body = new QWidget;
    QHBoxLayout* row = glyphRow(body, QStringLiteral("globe"), 26, 10);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(ui::label(QStringLiteral("官网地址"), 12, 900, &C::ink));
    auto* address = ui::label(url, 12.5, 600, &C::ink2);
    address->setObjectName(QStringLiteral("officialAddress"));
    // The label may have to shorten a long address; the tooltip holds it in full.
    address->setToolTip(url);
    text->addWidget(address);
    row->addLayout(text, 1);
    auto* copy =
        new PillBtn({.label = QStringLiteral("复制"), .onTap = [this] { copyOfficialUrl(); }, .height = 34});
    copy->setObjectName(QStringLiteral("officialCopy"));
    row->addWidget(copy, 0, Qt::AlignVCenter);
    auto* open = new PillBtn({.label = QStringLiteral("跳转"),
                              .color = C::blue(),
                              .textColor = QColor(Qt::white),
                              .onTap = [this] { openOfficialUrl(); },
                              .height = 34});
    open->setObjectName(QStringLiteral("officialOpen"));
    row->addWidget(open, 0, Qt::AlignVCenter);

    auto* bar =
        new Brutal({.child = body, .radius = 16, .depth = 0, .border = 2, .padding = QMarginsF(12, 8, 8, 8)});
    bar->setObjectName(QStringLiteral("officialBar"));
    return bar;
}

QWidget* DownloadPackagePicker::buildGuide() {
    const QColor blue = C::blue();
    auto* help = new LineIcon(
        {QStringLiteral("M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z"),
         QStringLiteral("M9.6 9.4a2.5 2.5 0 1 1 3.4 2.4c-.6.3-1 .8-1 1.5v.4"), QStringLiteral("M12 16.8v.2")},
        {}, blue, 17, 2.2);
    auto* button = new TextButton(help, QStringLiteral("如何区分版本？"), blue);
    button->setObjectName(QStringLiteral("versionGuide"));
    connect(button, &QAbstractButton::clicked, this, [this] { openGuide(); });
    return button;
}

void DownloadPackagePicker::copyOfficialUrl() {
    QGuiApplication::clipboard()->setText(_a.officialUrl.trimmed());
    saveFeedback(this, QStringLiteral("官网地址已复制"));
}

void DownloadPackagePicker::openOfficialUrl() {
    // Trimmed first because isHttpDownloadUrl takes the text as it is. The launcher is tried just
    // for an address that passes, and if it reports failure the code below runs as well, so the
    // user ends up with the address on the clipboard in both cases.
    const QString url = _a.officialUrl.trimmed();
    // Only web addresses go to the system; anything else is handed over as text.
    if (isHttpDownloadUrl(url) && urlLauncher().openUrl(QUrl(url))) return;
    QGuiApplication::clipboard()->setText(url);
    saveFeedback(this, QStringLiteral("打不开这个链接，已帮你复制"), true);
}

void DownloadPackagePicker::openGuide() {
    Navigator* nav = Navigator::of(this);
    // Without a navigator above this widget there is nowhere to push the page, and the tap does
    // nothing.
    if (!nav) return;
    nav->push(routes::articlePage(guideArticle()), fadeTransition(220));
}

// Completes when the sheet has closed, with the chosen package or none. The arguments are taken by
// value, so they do not depend on the caller's variables while the coroutine is suspended. The
// device and architecture are not set here and keep the defaults of the argument struct.
QCoro::Task<std::optional<DownloadPackage>> showDownloadPackages(QWidget* context,
                                                                 QList<DownloadPackage> packages,
                                                                 bool isPreRelease, QString title,
                                                                 DownloadPackagesOptions options) {
    DownloadPackagePickerArgs args;
    args.title = std::move(title);
    args.version = std::move(options.version);
    args.emptyMessage = std::move(options.emptyMessage);
    args.officialUrl = std::move(options.officialUrl);
    args.isPreRelease = isPreRelease;
    args.accelerated = options.accelerated;
    args.packages = std::move(packages);
    // Awaited apart.
    SheetBuilder builder = [args](QWidget*) {
        // The captured arguments are const inside the lambda, so a copy is made to receive the
        // callbacks and then be moved into the picker.
        DownloadPackagePickerArgs a = args;
        // The callbacks are needed before the picker exists, so they share this holder, which is
        // filled in below. The QPointer turns null when the picker is deleted, and a later call
        // then does nothing.
        auto holder = std::make_shared<QPointer<QWidget>>();
        a.onSelect = [holder](const DownloadPackage& p) {
            if (*holder) closeSheet(*holder, QVariant::fromValue(p));
        };
        a.onClose = [holder] {
            if (*holder) closeSheet(*holder);
        };
        auto* picker = new DownloadPackagePicker(std::move(a));
        *holder = picker;
        return static_cast<QWidget*>(picker);
    };
    SheetOptions sheetOptions;
    // PackageList does the scrolling, so that the header, tabs and bottom bar stay in place while
    // the rows move.
    sheetOptions.managesScroll = true;
    QCoro::Task<QVariant> sheet = showSheet(context, std::move(builder), sheetOptions);
    const QVariant result = co_await std::move(sheet);
    // Closing without a choice brings back a value of another type, which becomes none. The exact
    // type test matters because value() would otherwise produce a default-constructed package,
    // which must not be handed out.
    if (result.metaType() == QMetaType::fromType<DownloadPackage>())
        co_return result.value<DownloadPackage>();
    co_return std::nullopt;
}
