/*
 * Shows a bottom sheet with two forms, a post and a shared project, which use the same pictures
 * and submit button. Setters change a field such as _board and then call the build method that
 * redraws that part from the fields. Submitting checks the visible form, posts it, closes the
 * sheet and calls the caller's callback. Submitting, picture uploads and the GitHub autofill are
 * coroutines that can outlive the sheet, so they hold a guarded pointer and check it after a wait
 * before using members.
 */
#include "community/compose.h"

#include "community/board_chip.h"
#include "community/compose_logic.h"
#include "community/readable_ink.h"
#include "core/api.h"
#include "core/json.h"
#include "core/request_failure.h"
#include "core/theme.h"
#include "mascot/cat_talk.h"
#include "platform/file_chooser.h"
#include "ui/card_parts.h"
#include "ui/fields.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/page_scroll.h"
#include "ui/sheet.h"
#include "ui/side_scroll.h"
#include "ui/tap_area.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

namespace {

constexpr QRgb kActiveTab = C::kYellow;
// Stays the same in both palettes, for text on fixed fills such as the active tab and the submit
// button.
constexpr QRgb kDarkInk = 0xFF15171C;
constexpr QRgb kSubmit = C::kTeal;
constexpr QRgb kChipAccent = C::kBlue;
constexpr QRgb kRemoveDot = 0xFF15171C;
constexpr double kContentShare = 0.9;
// Side of the picture itself; a Thumb widget is 8 px larger each way to make room for the remove
// button.
constexpr int kThumb = 84;

const QStringList kPicture = {
    QStringLiteral("M4 5h16a1 1 0 0 1 1 1v12a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V6a1 1 0 0 1 1-1z"),
    QStringLiteral("M3.5 16l5-5 4 4 3-3 5 5"), QStringLiteral("M15.5 8.5h.01")};

// The autofill's waits: a repository read is small, so a slow one is a failed one.
const LineClient::Timing kGithubTiming{std::chrono::milliseconds(8000), std::chrono::milliseconds(10000),
                                       std::chrono::milliseconds(20000)};

// One of the two equal tabs; the active one is filled and raised.
class FormTab : public Brutal {
public:
    // The row is built in the body and set as child afterwards, because _label has to exist before
    // setActive() colours it.
    FormTab(const QString& label, const QString& glyph, bool active, std::function<void()> onTap)
        : Brutal({.radius = 14, .padding = QMarginsF(10, 8, 10, 8), .onTap = std::move(onTap)}) {
        auto* row = new QWidget;
        auto* lay = new QHBoxLayout(row);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(6);
        lay->addStretch(1);
        lay->addWidget(new Gi(glyph, std::nullopt, 18));
        _label = ui::label(label, 14.5, 900, &C::ink, 1);
        lay->addWidget(_label);
        lay->addStretch(1);
        setChild(row);
        setActive(active);
    }
    void setActive(bool active) {
        setColor(active ? ColorRef::rgba(kActiveTab) : ColorRef(&C::paper));
        setDepth(active ? 3 : 0);
        // The fixed yellow takes the dark ink in both palettes.
        _label->setColor(active ? ColorRef::rgba(kDarkInk) : ColorRef(&C::ink));
        // Kept as a dynamic property too, so the state can be read without knowing this class,
        // which is local to the file.
        setProperty("active", active);
    }

private:
    ElidedLabel* _label = nullptr;
};

// A picture of the list with the round × over its corner that takes it out.
class Thumb : public QWidget {
public:
    // The widget is 92 px square with the picture at (0, 8). The remove button starts at x = 70
    // and y = 0 and is 22 px wide, so it stands 8 px out over the picture's top and right edges.
    Thumb(const QString& url, std::function<void()> onRemove) {
        setFixedSize(kThumb + 8, kThumb + 8);
        auto* img = new NetImg({.url = url, .fit = BoxFit::Cover, .width = kThumb, .height = kThumb}, this);
        img->setClipRadius(12);
        img->setGeometry(0, 8, kThumb, kThumb);
        auto* remove = new TapArea(std::move(onRemove), this);
        remove->setObjectName(QStringLiteral("composeRemoveImage"));
        remove->setToolTip(QStringLiteral("移除这张图片"));
        remove->setCursor(Qt::PointingHandCursor);
        remove->setGeometry(kThumb + 8 - 22, 0, 22, 22);
        // The round × is drawn by eventFilter() below, which takes over the button's paint events.
        remove->installEventFilter(this);
        _remove = remove;
    }

protected:
    // Returning true for a paint event keeps the button's own painting from running. Other events
    // go on as usual, so taps still reach the button.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _remove && event->type() == QEvent::Paint) {
            QPainter p(_remove);
            p.setRenderHint(QPainter::Antialiasing);
            // The 1.5 px outline is centred on the ellipse's edge, so half of it lies outside; the
            // 1 px inset keeps it from being cut off.
            const QRectF r = QRectF(_remove->rect()).adjusted(1, 1, -1, -1);
            p.setPen(QPen(QColor(Qt::white), 1.5));
            p.setBrush(QColor::fromRgba(kRemoveDot));
            p.drawEllipse(r);
            const QPointF c = r.center();
            p.setPen(QPen(QColor(Qt::white), 1.8, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(c + QPointF(-3.5, -3.5), c + QPointF(3.5, 3.5));
            p.drawLine(c + QPointF(3.5, -3.5), c + QPointF(-3.5, 3.5));
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QWidget* _remove = nullptr;
};

QWidget* heading(const QString& text) {
    auto* l = ui::label(text, 14, 900, &C::ink, 1);
    l->setContentsMargins(2, 0, 0, 6);
    return l;
}

// Chips laid out in wrapping rows inside `box`, replacing what it held.
void fillChips(QVBoxLayout* box, const QList<QWidget*>& chips) {
    // A tap on a chip ends up here through its setter, so the tapped chip is itself among those
    // being replaced.
    ui::clearLayout(box);
    auto* holder = new QWidget;
    auto* flow = new cardparts::FlowLayout(0, 0, false, holder);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QWidget* chip : chips) flow->addWidget(chip);
    box->addWidget(holder);
}

QWidget* textButton(const QString& text, const char* name, std::function<void()> onTap) {
    auto* btn = new PillBtn({.label = text, .onTap = std::move(onTap), .height = 40});
    btn->setObjectName(QLatin1String(name));
    return btn;
}

}  // namespace

void composeSheet(QWidget* context, QString board, std::function<void()> onDone, bool project) {
    // The caller's widget may be gone by the time the sheet is built or the post is sent, so it is
    // held by a guarded pointer.
    QPointer<QWidget> opener(context);
    // Compose brings its own scroll area below the tabs, hence managesScroll: the tabs stay in
    // place while the form moves.
    showSheet(context,
              [board, onDone, project, opener](QWidget*) {
                  return new Compose({.board = board, .project = project, .onDone = onDone}, opener);
              },
              {.managesScroll = true, .bottomSheet = true});
}

// Makes the boxes, fields and buttons first and fills them at the end, as the build methods called
// there write into widgets created above them.
Compose::Compose(ComposeArgs args, QWidget* opener, QWidget* parent)
    : QWidget(parent), _args(std::move(args)), _opener(opener) {
    setObjectName(QStringLiteral("composeSheet"));
    // Read once when the sheet opens, and needed before the first board is chosen. The boards on
    // offer keep following this value while the sheet is open.
    _admin = compose::isAdmin(Api::I().user());
    _project = _args.project;
    _board = compose::initialBoard(_args.board, _admin);
    _category = compose::defaultCategory();

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* tabRow = new QHBoxLayout;
    tabRow->setSpacing(10);
    // Tap handlers hold this guarded pointer instead of a plain this, so a tap delivered after the
    // sheet is gone does nothing.
    QPointer<Compose> self(this);
    // The order counts: buildTabs() takes the tab at index 1 to be the project form.
    const struct {
        const char* label;
        const char* glyph;
        bool project;
    } tabs[] = {{"发帖", "chat", false}, {"分享项目", "box", true}};
    for (const auto& t : tabs) {
        const bool project = t.project;
        auto* tab = new FormTab(QString::fromUtf8(t.label), QString::fromLatin1(t.glyph), _project == project,
                                [self, project] {
                                    if (self) self->setProject(project);
                                });
        tab->setObjectName(QStringLiteral("composeTab"));
        tabRow->addWidget(tab, 1);
        _tabs << tab;
    }
    col->addLayout(tabRow);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("composeScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The form takes the width of the viewport. With the horizontal bar switched off, wider
    // content could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* form = new QVBoxLayout(inner);
    form->setContentsMargins(2, 2, 10, 12);
    form->setSpacing(4);
    // Both forms are built and kept, and switching only hides one of them, so text typed in either
    // survives a change of tab.
    _postForm = buildPostForm();
    _projectForm = buildProjectForm();
    form->addWidget(_postForm);
    form->addWidget(_projectForm);

    // The picture controls sit outside both forms because the picture list is sent with either
    // one. The label is empty here and set by buildButtons().
    _pickBtn = new PillBtn({.label = QString(),
                            .onTap =
                                [self] {
                                    if (self) self->pickImages();
                                },
                            .height = 42,
                            .icon = new LineIcon(kPicture, {}, &C::ink, 18, 2)});
    _pickBtn->setObjectName(QStringLiteral("composePick"));
    form->addWidget(_pickBtn, 0, Qt::AlignLeft);
    form->addSpacing(12);
    _link = new Field({.label = QStringLiteral("或粘贴图片链接"),
                       .hint = QStringLiteral("https://… .png / .jpg / .webp"),
                       .helper = QStringLiteral("最多 9 张（相册和链接合计）"),
                       .trailing = textButton(QStringLiteral("添加"), "composeAddLink", [self] {
                           if (self) self->addLink();
                       })});
    _link->setObjectName(QStringLiteral("composeLink"));
    form->addWidget(_link);
    auto* thumbs = new QWidget;
    _thumbBox = new QVBoxLayout(thumbs);
    _thumbBox->setContentsMargins(0, 0, 0, 0);
    form->addWidget(thumbs);
    form->addSpacing(8);
    _submitBtn = new PillBtn({.label = QString(),
                              .color = ColorRef::rgba(kSubmit),
                              .textColor = ColorRef::rgba(kDarkInk),
                              .onTap =
                                  [self] {
                                      if (self) self->submit();
                                  },
                              .height = 48});
    _submitBtn->setObjectName(QStringLiteral("composeSubmit"));
    form->addWidget(_submitBtn);
    form->addStretch(1);
    scroll->setWidget(inner);
    // QScrollArea::setWidget() turns the background fill on again, so it has to be switched off
    // once more after that call.
    inner->setAutoFillBackground(false);
    col->addWidget(scroll, 1);

    // First filling, from the fields set at the top of the constructor. Later changes repeat only
    // the calls they affect.
    buildTabs();
    buildBoards();
    buildCategories();
    buildPlatforms();
    buildImages();
    buildButtons();
}

// Lays out the fields and an empty box for the boards; the chips come from buildBoards(), which
// can then run again without touching typed text.
QWidget* Compose::buildPostForm() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("composePostForm"));
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(heading(QStringLiteral("版块")));
    auto* boards = new QWidget;
    _boardBox = new QVBoxLayout(boards);
    _boardBox->setContentsMargins(0, 0, 0, 10);
    lay->addWidget(boards);
    _title = new Field({.label = QStringLiteral("标题"),
                        .hint = QStringLiteral("一句话说清楚你想聊什么"),
                        .required = true,
                        .maxLength = compose::kTitleMax});
    _title->setObjectName(QStringLiteral("composeTitle"));
    lay->addWidget(_title);
    _content = new Field({.label = QStringLiteral("正文"),
                          .hint = QStringLiteral("分享经验、提出问题、聊聊开源… #话题 会高亮显示"),
                          .minLines = 5,
                          .maxLines = 12,
                          .maxLength = compose::kContentMax});
    _content->setObjectName(QStringLiteral("composeContent"));
    lay->addWidget(_content);
    return w;
}

// Made like the post form: the category and platform boxes stay empty until buildCategories() and
// buildPlatforms() fill them.
QWidget* Compose::buildProjectForm() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("composeProjectForm"));
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    auto* hint = new QWidget;
    auto* hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(8);
    hintRow->addWidget(new Gi(QStringLiteral("bulb"), std::nullopt, 20), 0, Qt::AlignTop);
    hintRow->addWidget(
        ui::label(QStringLiteral("按 APP 详情页的内容来填。Star、版本、下载量等数据会自动从 GitHub "
                                 "获取，不用填。分享后会进入审核，通过后上架到Brivane。"),
                  12.5, 600, &C::ink2, 0, 1.5),
        1);
    lay->addWidget(new Brutal({.child = hint,
                               .color = &C::blueSoft,
                               .radius = 14,
                               .depth = 0,
                               .border = 2,
                               .padding = QMarginsF(12, 10, 12, 10),
                               .reserve = 0}));
    lay->addSpacing(14);

    QPointer<Compose> self(this);
    _repo = new Field({.label = QStringLiteral("项目地址"),
                       .hint = _args.github.webAddress(QStringLiteral("/作者/项目")),
                       .helper = QStringLiteral("填 GitHub 地址会自动读取名字和简介"),
                       .required = true,
                       .trailing = textButton(QStringLiteral("粘贴"), "composePaste", [self] {
                           if (self) self->pasteRepo();
                       })});
    _repo->setObjectName(QStringLiteral("composeRepo"));
    // Runs on each edit. readRepo() returns at once while the text names no repository or names
    // the one read last.
    connect(_repo, &Field::textChanged, this, [this] { readRepo(); });
    lay->addWidget(_repo);
    _name = new Field({.label = QStringLiteral("名字"), .required = true});
    _name->setObjectName(QStringLiteral("composeName"));
    lay->addWidget(_name);
    _summary = new Field({.label = QStringLiteral("一句话讲解"),
                          .hint = QStringLiteral("例如：模糊照片一键变高清"),
                          .required = true,
                          .maxLength = compose::kSummaryMax});
    _summary->setObjectName(QStringLiteral("composeSummary"));
    lay->addWidget(_summary);
    _intro = new Field({.label = QStringLiteral("介绍"),
                        .hint = QStringLiteral("用大白话讲讲：它能做什么、适合谁、怎么用"),
                        .required = true,
                        .minLines = 4,
                        .maxLines = 10,
                        .maxLength = compose::kIntroMax});
    _intro->setObjectName(QStringLiteral("composeIntro"));
    lay->addWidget(_intro);
    _homepage =
        new Field({.label = QStringLiteral("官网 / 下载地址"), .hint = QStringLiteral("选填，https://")});
    _homepage->setObjectName(QStringLiteral("composeHomepage"));
    lay->addWidget(_homepage);

    lay->addWidget(heading(QStringLiteral("分类")));
    auto* cats = new QWidget;
    _categoryBox = new QVBoxLayout(cats);
    _categoryBox->setContentsMargins(0, 0, 0, 10);
    lay->addWidget(cats);
    lay->addWidget(heading(QStringLiteral("支持平台")));
    auto* plats = new QWidget;
    _platformBox = new QVBoxLayout(plats);
    _platformBox->setContentsMargins(0, 0, 0, 14);
    lay->addWidget(plats);
    return w;
}

// The autofill writes its progress and result into the field's helper line, so that line is the
// status. Without a helper line the answer is empty.
QString Compose::repoStatus() const {
    return _repo->helperWidget() ? _repo->helperWidget()->text() : QString();
}

// Nothing typed or picked is reset. The buttons are refreshed as well, since the submit label
// depends on the form.
void Compose::setProject(bool project) {
    if (_project == project) return;
    _project = project;
    buildTabs();
    buildButtons();
}

// The key is taken as it comes; one that matches no offered board leaves no chip selected.
void Compose::setBoard(QString key) {
    _board = std::move(key);
    buildBoards();
}

void Compose::setCategory(QString label) {
    // An unknown label is ignored and the earlier choice stays.
    if (!compose::categories().contains(label)) return;
    _category = std::move(label);
    buildCategories();
}

void Compose::togglePlatform(QString label) {
    // A second tap takes the platform out again. The list keeps the order of tapping, not that of
    // the chips, and is sent in that order.
    if (_platforms.contains(label))
        _platforms.removeAll(label);
    else
        _platforms.append(label);
    buildPlatforms();
}

void Compose::removeImage(int index) {
    // The index comes from a thumb's handler and was fixed when that thumb was made, so it is
    // checked against the current list.
    if (index < 0 || index >= _images.size()) return;
    _images.removeAt(index);
    buildImages();
}

void Compose::buildTabs() {
    // The cast holds because the constructor puts only FormTab objects into _tabs. With _project
    // true, index 1 gives true == true and is active, while index 0 gives false == true and is
    // not.
    for (int i = 0; i < _tabs.size(); ++i)
        static_cast<FormTab*>(_tabs.at(i))->setActive((i == 1) == _project);
    _postForm->setVisible(!_project);
    _projectForm->setVisible(_project);
}

void Compose::buildBoards() {
    QPointer<Compose> self(this);
    QList<QWidget*> chips;
    for (const Board& b : compose::postBoards(_admin)) {
        // The handler runs long after this loop, so it keeps its own copy of the key and not a
        // reference to the board.
        const QString key = b.key;
        PickChip* chip = boardChip(b, b.key == _board, [self, key] {
            if (self) self->setBoard(key);
        });
        chip->setObjectName(QStringLiteral("composeBoard"));
        chips << chip;
    }
    fillChips(_boardBox, chips);
}

// One category at a time: the chip equal to _category is selected, and choosing another redraws
// the whole set.
void Compose::buildCategories() {
    QPointer<Compose> self(this);
    QList<QWidget*> chips;
    for (const QString& label : compose::categories()) {
        auto* chip = new PickChip({.label = label,
                                   .selected = label == _category,
                                   .onTap =
                                       [self, label] {
                                           if (self) self->setCategory(label);
                                       },
                                   .color = ColorRef::rgba(kChipAccent)});
        chip->setObjectName(QStringLiteral("composeCategory"));
        chips << chip;
    }
    fillChips(_categoryBox, chips);
}

void Compose::buildPlatforms() {
    QPointer<Compose> self(this);
    QList<QWidget*> chips;
    for (const QString& label : compose::platforms()) {
        // Selection is looked up per label, so several platforms can be on at once, or none.
        auto* chip = new PickChip({.label = label,
                                   .selected = _platforms.contains(label),
                                   .onTap =
                                       [self, label] {
                                           if (self) self->togglePlatform(label);
                                       },
                                   .color = ColorRef::rgba(kChipAccent)});
        chip->setObjectName(QStringLiteral("composePlatform"));
        chips << chip;
    }
    fillChips(_platformBox, chips);
}

void Compose::buildImages() {
    ui::clearLayout(_thumbBox);
    // Without pictures the box stays empty and takes up no strip height.
    if (_images.isEmpty()) return;
    auto* strip = new SideScroll;
    strip->setObjectName(QStringLiteral("composeThumbs"));
    auto* row = new QWidget;
    row->setAutoFillBackground(false);
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 4);
    lay->setSpacing(8);
    QPointer<Compose> self(this);
    for (int i = 0; i < _images.size(); ++i) {
        // The captured index stays right because each change of _images is followed by
        // buildImages(), which makes the thumbs anew.
        auto* thumb = new Thumb(_images.at(i), [self, i] {
            if (self) self->removeImage(i);
        });
        thumb->setObjectName(QStringLiteral("composeThumb"));
        lay->addWidget(thumb);
    }
    lay->addStretch(1);
    strip->setWidget(row);
    // Comes to 102 px: 92 for a thumb, 4 for the row's bottom margin and 6 to spare.
    strip->setFixedHeight(kThumb + 8 + 10);
    _thumbBox->addWidget(strip);
}

// Only the labels follow the flags; the buttons are not disabled. A second tap is stopped by the
// checks at the start of submit() and pickImages().
void Compose::buildButtons() {
    _pickBtn->setLabel(_uploading ? QStringLiteral("图片上传中…")
                                  : QStringLiteral("从相册选图（单张 ≤ 1MB）"));
    _submitBtn->setLabel(_busy      ? QStringLiteral("提交中…")
                         : _project ? QStringLiteral("分享项目")
                                    : QStringLiteral("发布"));
}

// Sends the visible form. A problem found beforehand or a failed request leaves the sheet open
// with its contents; success closes it.
QCoro::Task<> Compose::submit() {
    if (_busy) co_return;
    QPointer<Compose> self(this);
    // Only a widget inside this sheet loses the focus; one elsewhere in the application is left
    // alone.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    // Copied because the tabs can still be switched while the request runs, and the messages at
    // the end must match what was sent.
    const bool project = _project;
    QJsonObject body;
    if (project) {
        const compose::Project p{.repo = _repo->text(),
                                 .name = _name->text(),
                                 .summary = _summary->text(),
                                 .intro = _intro->text(),
                                 .homepage = _homepage->text(),
                                 .category = _category,
                                 .platforms = _platforms,
                                 .images = _images};
        // Leaves before _busy is set, so the user can correct the form and submit again.
        if (const auto problem = compose::problem(p)) {
            toast(this, *problem);
            co_return;
        }
        body = compose::body(p);
    } else {
        const compose::Post p{
            .board = _board, .title = _title->text(), .content = _content->text(), .images = _images};
        if (const auto problem = compose::problem(p)) {
            toast(this, *problem);
            co_return;
        }
        body = compose::body(p);
    }
    // There is no wait between the check at the top and this line, so two quick taps cannot both
    // get through.
    _busy = true;
    buildButtons();
    // Awaited apart.
    QCoro::Task<RequestOutcome> request = outcomeOf(Api::I().post(QStringLiteral("/topics"), body));
    const RequestOutcome outcome = co_await std::move(request);
    // If the sheet was closed during the request, the method stops here, and neither the messages
    // nor onDone follow.
    if (!self) co_return;
    // Reset before the outcome is looked at, so a failed request can be tried again.
    _busy = false;
    buildButtons();
    if (outcome.failure) {
        toast(this, *outcome.failure);
        co_return;
    }
    // Copied to locals because closing the sheet may destroy this object, and what follows the
    // close must not read its members.
    const QPointer<QWidget> opener = _opener;
    const std::function<void()> onDone = _args.onDone;
    QString said;
    // A project is reported as waiting for approval whatever the answer says. For a post only a
    // boolean true under "pending" counts; a missing key or another type reads as published.
    if (project)
        said = QStringLiteral("分享成功，已提交审核");
    else if (json::toObj(outcome.answer).value(QLatin1String("pending")) == QJsonValue(true))
        said = QStringLiteral("已提交，审核后展示");
    else
        said = QStringLiteral("发布成功");
    closeSheet(this);
    // Shown over the widget that opened the sheet, since the sheet itself has been closed, and
    // only if that widget still exists.
    if (opener) toast(opener, said);
    CatTalk::talk(project ? QStringLiteral("收到你分享的项目啦，审核通过会通知你！")
                          : QStringLiteral("发帖成功！看看有没有人来回复你～"),
                  {.zap = true});
    if (onDone) onDone();
}

QCoro::Task<> Compose::pickImages() {
    // Guards against a running upload only; an open chooser does not set the flag.
    if (_uploading) co_return;
    if (_images.size() >= compose::kMaxImages) {
        toast(this, QStringLiteral("最多 9 张"));
        co_return;
    }
    QPointer<Compose> self(this);
    // With 7 pictures listed and a limit of 9 there is room for 2, so of five chosen files the
    // first two are kept.
    const int room = compose::kMaxImages - int(_images.size());
    // Awaited apart.
    QCoro::Task<QStringList> picking = fileChooser().pickImages(QStringLiteral("选择图片"), true);
    QStringList files = co_await std::move(picking);
    // The flag is checked again because another pick may have begun uploading while this chooser
    // was open. An empty list means that nothing was chosen.
    if (!self || files.isEmpty() || _uploading) co_return;
    files = files.mid(0, room);
    co_await uploadAll(std::move(files));
}

// Uploads one file after another, so pictures are added in the order they were chosen. The list of
// files is the coroutine's own copy and stays valid if the sheet goes.
QCoro::Task<> Compose::uploadAll(QStringList files) {
    QPointer<Compose> self(this);
    _uploading = true;
    buildButtons();
    int skipped = 0;
    // Holds the last known count outside the object, so the loop can still use it once the sheet
    // is gone.
    int listed = int(_images.size());
    for (const QString& file : files) {
        // Links added meanwhile count too; once the sheet is gone the list stops growing.
        if (self) listed = int(_images.size());
        const compose::PickStep step = compose::pickStep(listed, QFileInfo(file).size());
        // Drop ends the loop, leaving out the remaining files without counting them. Skip passes
        // over this file alone and is counted for the closing message.
        if (step == compose::PickStep::Drop) break;
        if (step == compose::PickStep::Skip) {
            ++skipped;
            continue;
        }
        QString url;
        // The failure is kept instead of being shown in the handler, because the sheet has to be
        // checked before it can carry a toast.
        std::optional<QString> failure;
        try {
            // Awaited apart.
            QCoro::Task<QString> upload = Api::I().uploadImage(file);
            url = co_await std::move(upload);
        } catch (const ApiError& e) {
            failure = e.message;
        } catch (...) {
            failure = QStringLiteral("图片上传失败");
        }
        // With the sheet gone there is no list to add to, so the result is let go and the loop
        // moves on.
        if (!self) continue;
        if (failure) {
            toast(this, *failure);
        } else if (!url.isEmpty() && _images.size() < compose::kMaxImages) {
            // Reached only if there is still room after the wait, as a link added during the
            // upload may have taken the last place.
            _images.append(url);
            buildImages();
        }
    }
    if (!self) co_return;
    // The flag stays set across the whole batch and not per file, so a new pick is refused until
    // the last file is through.
    _uploading = false;
    buildButtons();
    if (skipped > 0) toast(this, compose::skippedText(skipped));
}

void Compose::addLink() {
    const QString text = _link->text().trimmed();
    if (text.isEmpty()) return;
    // Rejected text stays in the field to be corrected; the field is emptied only after the link
    // has been added.
    if (!compose::isImageLink(text)) {
        toast(this, QStringLiteral("只支持图片链接（.png / .jpg / .webp / .gif）"));
        return;
    }
    // Links and uploaded pictures share one list and therefore one limit.
    if (_images.size() >= compose::kMaxImages) {
        toast(this, QStringLiteral("最多 9 张"));
        return;
    }
    _images.append(text);
    _link->setText(QString());
    buildImages();
}

void Compose::pasteRepo() {
    const QString text = QGuiApplication::clipboard()->text().trimmed();
    // An empty clipboard leaves the address field as it was.
    if (text.isEmpty()) return;
    _repo->setText(text);
    // Called directly so that the read does not depend on setText() reporting a change. If it did
    // report one, the second call stops at _lastKey.
    readRepo();
}

// Starts the autofill once the text yields a repository key that differs from the last one. The
// same key is not read twice in a row, even after a failed read.
QCoro::Task<> Compose::readRepo() {
    const std::optional<QString> key = compose::repoKey(_repo->text(), _args.github.webAuthority());
    if (!key || *key == _lastKey) co_return;
    // Must come before setText() below: a change reported from there would call this method again,
    // and the stored key is what ends that second call.
    _lastKey = *key;
    // Replaces what was typed or pasted with the address built from the key, so the field holds
    // one uniform form.
    _repo->setText(_args.github.webAddress(QLatin1Char('/') + *key));
    if (ElidedLabel* status = _repo->helperWidget()) status->setText(QStringLiteral("正在读取 GitHub 信息…"));
    co_await fetchRepo(*key);
}

// Fills in the name, summary and homepage from the repository's record. It is only a help: if the
// read fails, the status line asks the user to fill the fields by hand.
QCoro::Task<> Compose::fetchRepo(QString key) {
    QPointer<Compose> self(this);
    // Its own client: GitHub never sees the backend's headers or the sign-in token.
    auto* client = new LineClient(kGithubTiming, this);
    std::optional<QJsonObject> repo;
    try {
        // Awaited apart.
        QCoro::Task<QJsonObject> got =
            client->getObject(_args.github.apiAddress(QStringLiteral("/repos/") + key));
        QJsonObject answer = co_await std::move(got);
        // An empty answer is treated like an error, leaving repo unset.
        if (!answer.isEmpty()) repo = std::move(answer);
    } catch (...) {
        // Shown below as a failed read.
    }
    // The client is a child of the sheet and is destroyed with it, so it may be released below
    // only after this check.
    if (!self) co_return;
    client->deleteLater();
    ElidedLabel* status = _repo->helperWidget();
    if (!repo) {
        if (status) status->setText(QStringLiteral("没读到 GitHub 信息，请手动填写下面的内容"));
        co_return;
    }
    if (status) status->setText(compose::readText(*repo));
    // Emptiness is tested when the answer arrives, so text typed during the wait is kept. The same
    // holds for the summary and the homepage.
    if (_name->text().isEmpty()) _name->setText(json::str(*repo, QStringLiteral("name")));
    const QJsonValue description = repo->value(QLatin1String("description"));
    // GitHub sends null for a repository without a description, hence the test for a string.
    if (_summary->text().isEmpty() && description.isString())
        _summary->setText(compose::summaryOf(description.toString()));
    const QString homepage = json::str(*repo, QStringLiteral("homepage"));
    if (_homepage->text().isEmpty() && !homepage.isEmpty()) _homepage->setText(homepage);
}

QSize Compose::sizeHint() const {
    // Asks for most of the window; the sheet's own limit decides.
    const QWidget* w = window();
    // A window 800 px high gives 720. The fixed 600 applies while this widget is its own window
    // and has no outer height to measure.
    const int h = w && w != this ? int(w->height() * kContentShare) : 600;
    return {QWidget::sizeHint().width(), h};
}

// Draws nothing, so the sheet's own background stays visible behind the fields.
void Compose::paintEvent(QPaintEvent*) {}
