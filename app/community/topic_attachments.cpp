/*
 * Builds the widgets a topic card shows under its text: a project block, a block for one embedded
 * reference, and a strip of pictures. refBlock picks a builder by the reference's "type"; topicRef
 * calls back into projectBlock and refBlock, passing `nested` so that the recursion ends after one
 * forwarded topic. The tap handlers of these blocks hold a QPointer to the block's holder widget
 * and do nothing once it is gone. PhotoStrip builds all its cells in the constructor and
 * afterwards only scrolls them and shows or hides its arrows.
 */
#include "community/topic_attachments.h"

#include "catalog/app_icon.h"
#include "catalog/cards.h"
#include "catalog/repo_card.h"
#include "catalog/repo_sheet.h"
#include "community/topic_body.h"
#include "community/topic_logic.h"
#include "core/curves.h"
#include "core/json.h"
#include "core/theme.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/page_scroll.h"
#include "ui/routes.h"
#include "ui/side_scroll.h"
#include "ui/tap_area.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr QRgb kGreen = 0xFF00BFA6;
// Alpha 0x11 is 17 of 255, so this is black at about 7% opacity and the box behind it shows
// through.
constexpr QRgb kPlaceholder = 0x11000000;
constexpr int kWide = 900;

// Path steps in lower case are relative: from 15,5 to 8,12 to 15,19, so the tip points left. The
// right one mirrors it with its tip at 16,12.
const QStringList kChevronLeft = {QStringLiteral("M15 5l-7 7 7 7")};
const QStringList kChevronRight = {QStringLiteral("M9 5l7 7-7 7")};

// Margins are zeroed because a new Qt layout takes them from the style. The layout belongs to
// `box`, and callers may still change the margins, as projectBlock and refBlock do.
QVBoxLayout* column(QWidget* box, int spacing = 0) {
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(spacing);
    return lay;
}

// The text colour is derived from the fill, so a caller that changes the fill has no second colour
// to keep in step.
PillBtn* button(const QString& label, QRgb fill, std::function<void()> onTap) {
    return new PillBtn({.label = label,
                        .color = ColorRef::rgba(fill),
                        .textColor = C::fgOn(QColor::fromRgba(fill)),
                        .onTap = std::move(onTap),
                        .height = 32});
}

// A box on the page background, pressable as a whole.
Brutal* plainBox(QWidget* child, double radius, double border, QMarginsF padding,
                 std::function<void()> onTap) {
    return new Brutal({.child = child,
                       .color = &C::bg,
                       .radius = radius,
                       .depth = 0,
                       .border = border,
                       .padding = padding,
                       .onTap = std::move(onTap)});
}

// An id of 1 or more wins over a link, even when both are set. With neither, a tap does nothing.
void visitProject(QWidget* from, const topic::ProjectView& v) {
    if (v.id >= 1) {
        // A double holds whole numbers exactly up to 2^53, so ids below that survive the trip
        // through JSON.
        openApp(from, QJsonObject{{QStringLiteral("id"), double(v.id)}, {QStringLiteral("title"), v.name}});
    } else if (!v.link.isEmpty()) {
        routes::openUrl(from, v.link);
    }
}

QWidget* appRef(const QJsonObject& ref) {
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new AppIcon(ref, 40), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QString title = json::str(ref, QStringLiteral("title"));
    // The name stands in only when the title is empty, so a reference carrying both shows its
    // title.
    if (title.isEmpty()) title = json::str(ref, QStringLiteral("name"));
    texts->addWidget(ui::label(title, 14.5, 900, &C::ink, 1));
    auto* summary = ui::label(json::str(ref, QStringLiteral("summary")), 12, 400, &C::ink2, 2);
    texts->addWidget(summary);
    row->addLayout(texts, 1);
    // The holder is made before the box because `visit` must capture a guard on it, and both the
    // button and the box take a copy of `visit`.
    auto* holder = new QWidget;
    QPointer<QWidget> self(holder);
    const auto visit = [self, ref] {
        if (self) openApp(self, ref);
    };
    row->addWidget(button(QStringLiteral("查看"), kGreen, visit), 0, Qt::AlignVCenter);
    Brutal* box = plainBox(inner, 14, 2, QMarginsF(10, 10, 10, 10), visit);
    box->setObjectName(QStringLiteral("refApp"));
    // Besides placing the box, this gives the holder the layout whose margins refBlock sets later.
    column(holder)->addWidget(box);
    return holder;
}

// Same build as appRef: one guarded handler serves the button and the whole box. The article page
// is created at the tap, not with the card.
QWidget* articleRef(const QJsonObject& ref) {
    auto* holder = new QWidget;
    QPointer<QWidget> self(holder);
    const auto visit = [self, ref] {
        if (self) ui::pushPage(self, routes::articlePage(ref));
    };
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ui::label(json::str(ref, QStringLiteral("title")), 14.5, 900, &C::ink, 2));
    texts->addWidget(ui::label(json::str(ref, QStringLiteral("summary")), 12.5, 400, &C::ink2, 2));
    row->addLayout(texts, 1);
    row->addWidget(button(QStringLiteral("查看"), kGreen, visit), 0, Qt::AlignVCenter);
    Brutal* box = plainBox(inner, 12, 0, QMarginsF(10, 8, 10, 8), visit);
    box->setObjectName(QStringLiteral("refArticle"));
    column(holder)->addWidget(box);
    return holder;
}

// A repository with a positive `post_id` opens as an app under that id, with the repository's name
// as the title. Zero or a negative id opens the repository sheet with the reference itself.
QWidget* repoRef(const QJsonObject& ref) {
    auto* holder = new QWidget;
    QPointer<QWidget> self(holder);
    const qint64 postId = json::truncToInt(json::num(ref, QStringLiteral("post_id")));
    auto* mini = new RepoMini(ref, [self, ref, postId] {
        if (!self) return;
        if (postId > 0)
            openApp(self, QJsonObject{{QStringLiteral("id"), double(postId)},
                                      {QStringLiteral("title"), json::str(ref, QStringLiteral("name"))}});
        else
            showRepoSheet(self, ref);
    });
    mini->setObjectName(QStringLiteral("refRepo"));
    column(holder)->addWidget(mini);
    return holder;
}

// Stacks author and title, project, text, pictures and inner reference, and leaves out those that
// are absent or empty.
QWidget* topicRef(const QJsonObject& ref, const QString& cardTitle) {
    auto* inner = new QWidget;
    QVBoxLayout* lay = column(inner, 6);
    lay->addWidget(ui::label(QStringLiteral("@") + json::text(ref.value(QLatin1String("author"))) +
                                 QStringLiteral("：") + json::text(ref.value(QLatin1String("title"))),
                             14, 900, &C::ink, 2));
    const QJsonValue project = ref.value(QLatin1String("project"));
    // `cardTitle` stays the title of the outer card, not of the forwarded topic, here and in the
    // inner reference below.
    if (project.isObject()) lay->addWidget(attachments::projectBlock(project.toObject(), cardTitle));
    const QString content = json::text(ref.value(QLatin1String("content")));
    // Text of nothing but white space adds no body, so no empty row and no extra spacing appear.
    if (!content.trimmed().isEmpty()) lay->addWidget(new TopicBody({.text = content}));
    QStringList pictures;
    for (const QJsonValue& v : json::arr(ref, QStringLiteral("images")))
        if (v.isString()) pictures.append(v.toString());
    // Entries that are not strings were dropped above, so a list of only such entries adds no
    // strip at all.
    if (!pictures.isEmpty()) lay->addWidget(new PhotoStrip(pictures));
    const QJsonValue inside = ref.value(QLatin1String("ref"));
    // A topic inside a forwarded topic is turned away here, and `nested` turns it away in refBlock
    // too. The result is still tested because an unknown type gives null.
    if (inside.isObject() && json::str(inside.toObject(), QStringLiteral("type")) != u"topic")
        if (QWidget* block = attachments::refBlock(inside.toObject(), cardTitle, true)) lay->addWidget(block);
    // The handler is empty: the blocks inside carry their own taps, and the forwarded topic as a
    // whole opens nothing.
    Brutal* box = plainBox(inner, 12, 0, QMarginsF(10, 10, 10, 10), {});
    box->setObjectName(QStringLiteral("refTopic"));
    auto* holder = new QWidget;
    column(holder)->addWidget(box);
    return holder;
}

}  // namespace

namespace attachments {

// Takes its name, second line and button label from topic::projectView, which turns the raw JSON
// into what is shown. The button and the box run the same `visit`, so they lead to the same place.
QWidget* projectBlock(const QJsonObject& project, const QString& cardTitle) {
    const topic::ProjectView v = topic::projectView(project);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("projectBlock"));
    QPointer<QWidget> self(holder);
    const auto visit = [self, v] {
        if (self) visitProject(self, v);
    };
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // The icon gets a copy whose title is the displayed name, replacing any title the project had;
    // the caller's object stays as it was.
    QJsonObject iconOf = project;
    iconOf.insert(QStringLiteral("title"), v.name);
    row->addWidget(new AppIcon(iconOf, 34), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    auto* name = ui::label(v.name, 15, 900, &C::ink, 1);
    name->setObjectName(QStringLiteral("projectName"));
    nameRow->addWidget(name, 1);
    // Whether the tag shows depends on the card's title as well as on the project, so the same
    // project may carry it on one card and not on another.
    if (topic::showsListed(v, cardTitle)) {
        auto* listed = new Tag({.text = QStringLiteral("已上架"),
                                .bg = ColorRef::rgba(kGreen),
                                .fg = ColorRef::rgba(0xFF15171C)});
        listed->setObjectName(QStringLiteral("projectListed"));
        nameRow->addWidget(listed, 0, Qt::AlignVCenter);
    }
    texts->addLayout(nameRow);
    if (!v.second.isEmpty()) {
        auto* second = ui::label(v.second, 12.5, 400, &C::ink2, 1);
        second->setObjectName(QStringLiteral("projectSecond"));
        texts->addWidget(second);
    }
    row->addLayout(texts, 1);
    // An empty label leaves out the button alone; the box keeps its handler.
    if (!v.button.isEmpty()) {
        PillBtn* go = button(v.button, C::kBlue, visit);
        go->setObjectName(QStringLiteral("projectButton"));
        row->addWidget(go, 0, Qt::AlignVCenter);
    }
    auto* box = new Brutal({.child = inner,
                            .color = &C::blueSoft,
                            .radius = 13,
                            .depth = 0,
                            .border = 1.5,
                            .padding = QMarginsF(10, 8, 10, 8),
                            .onTap = visit});
    auto* lay = column(holder);
    // Overrides the zero margins from column() with 5 above and below, outside the coloured box.
    lay->setContentsMargins(0, 5, 0, 5);
    lay->addWidget(box);
    return holder;
}

// Callers must expect null: an unknown or empty type and a nested topic both end there, and
// nothing has been built by then.
QWidget* refBlock(const QJsonObject& ref, const QString& cardTitle, bool nested) {
    const QString type = json::str(ref, QStringLiteral("type"));
    QWidget* block = nullptr;
    if (type == u"repo")
        block = repoRef(ref);
    else if (type == u"app")
        block = appRef(ref);
    else if (type == u"article")
        block = articleRef(ref);
    else if (type == u"topic" && !nested)
        block = topicRef(ref, cardTitle);
    if (!block) return nullptr;
    // Relies on every builder above having given its holder a layout through column(). A new
    // builder must do so too, or layout() is null here.
    block->layout()->setContentsMargins(0, 8, 0, 0);
    return block;
}

}  // namespace attachments

// ---------------------------------------------------------------- PhotoStrip

namespace {

// What stands while a picture loads or when it fails.
class FaintBox : public QWidget {
public:
    // Only the width is fixed; the height is left to whoever places the box.
    FaintBox() { setFixedWidth(104); }

protected:
    // The corner radius 8 matches the clip radius the strip sets on its pictures, so the outline
    // stays the same when the picture arrives.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ui::roundedPath(QRectF(rect()), 8), QColor::fromRgba(kPlaceholder));
    }
};

}  // namespace

PhotoStrip::PhotoStrip(QStringList urls, QWidget* parent) : QWidget(parent), _urls(std::move(urls)) {
    setObjectName(QStringLiteral("photoStrip"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(6);
    // Both sizes depend on the number of pictures in `_urls`, which the initializer list has
    // already filled: 260 by 160 for one, 132 by 104 for several.
    const int h = stripHeight(), w = cellWidth();
    const auto arrow = [this](const QStringList& path, int delta) {
        auto* b = new IconBtn({.icon = new LineIcon(path, {}, &C::ink, 16, 2.2),
                               .onTap = [this, delta] { move(delta); },
                               .size = 30});
        return b;
    };
    _left = arrow(kChevronLeft, -kStep);
    _left->setObjectName(QStringLiteral("photoLeft"));
    outer->addWidget(_left, 0, Qt::AlignVCenter);
    _area = new SideScroll;
    _area->setFixedHeight(h);
    auto* row = new QWidget;
    row->setAutoFillBackground(false);
    auto* cells = new QHBoxLayout(row);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(6);
    for (int i = 0; i < _urls.size(); ++i) {
        // The index is captured by value, so each cell opens the viewer on the full list at its
        // own place. Capturing `this` holds because the cells are descendants of the strip and die
        // with it.
        auto* cell = new TapArea([this, i] { routes::showShots(this, _urls, i); });
        cell->setObjectName(QStringLiteral("photoCell"));
        cell->setFixedSize(w, h);
        auto* img = new NetImg({.url = _urls.at(i),
                                .fit = BoxFit::Contain,
                                .width = double(w),
                                .height = double(h),
                                .placeholder = new FaintBox},
                               cell);
        img->setClipRadius(8);
        img->setGeometry(0, 0, w, h);
        cells->addWidget(cell);
    }
    // Takes up the spare width so that a few pictures stay packed at the left instead of spreading
    // out.
    cells->addStretch(1);
    _area->setWidget(row);
    outer->addWidget(_area, 1);
    _right = arrow(kChevronRight, kStep);
    _right->setObjectName(QStringLiteral("photoRight"));
    outer->addWidget(_right, 0, Qt::AlignVCenter);
    _anim.setDuration(kMoveMs);
    _anim.setEasingCurve(Curves::easeOut());
    connect(&_anim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { _area->horizontalScrollBar()->setValue(v.toInt()); });
    // Sets a first state only; the strip may not be in its window yet, and resizeEvent decides
    // again.
    placeArrows();
}

// For a widget without a parent window() is the widget itself, so until the strip is placed this
// measures its own width.
bool PhotoStrip::hasArrows() const {
    return window() && window()->width() >= kWide;
}

// Counts from where the bar is now, not from an earlier target. At 150 with a maximum of 300, a
// step of 220 aims at 370 and is clamped to 300. A second step at 80 during a move from 0 aims at
// 300, not 440.
void PhotoStrip::move(int delta) {
    QScrollBar* bar = _area->horizontalScrollBar();
    const int target = std::clamp(bar->value() + delta, 0, bar->maximum());
    // start() does nothing on an animation that is already running, so a second press needs this
    // stop to take effect.
    _anim.stop();
    _anim.setStartValue(bar->value());
    _anim.setEndValue(target);
    _anim.start();
}

// A hidden arrow takes no room in the row, so the pictures get its width.
void PhotoStrip::placeArrows() {
    const bool arrows = hasArrows();
    _left->setVisible(arrows);
    _right->setVisible(arrows);
}

// After construction this is where the arrows are decided again, so a new window width counts once
// it resizes the strip.
void PhotoStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeArrows();
}
