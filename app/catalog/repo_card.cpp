/*
 * Builds the cards for GitHub repositories: a full RepoCard with an optional rank, texts, tags and
 * buttons, and a compact RepoMini row. Both read a JSON record and assemble their widgets once, in
 * their constructor, sharing the avatar and TagPill. RepoCard keeps the record in _repo because
 * its tap callbacks read it again later, while RepoMini only runs the callback it was given.
 * TagRow places its children by hand, since its height depends on whether tags and buttons fit on
 * one line.
 */
#include "catalog/repo_card.h"

#include "catalog/cards.h"
#include "catalog/explain.h"
#include "catalog/repo_sheet.h"
#include "core/api.h"
#include "core/json.h"
#include "core/theme.h"
#include "ui/elided_label.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/routes.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kRankHot = C::kCoral;
constexpr QRgb kStarFill = 0xFFFFF3C4;
constexpr QRgb kDarkText = 0xFF15171C;
constexpr QRgb kCatInk = C::kBlue;
constexpr QRgb kToApp = C::kTeal;
constexpr QRgb kShare = C::kBlue;
// The alpha byte 0x66 is 102 of 255, which makes the white 40 percent opaque.
constexpr QRgb kShareGlyphFill = 0x66FFFFFF;
constexpr QRgb kRecommend = C::kYellow;
constexpr double kDot = 9;

const QString kGithubPath = QStringLiteral(
    "M9 19c-4 1.3-4-2-6-2.5m12 5v-3.5a3 3 0 0 0-.9-2.4c3-.3 6.1-1.5 6.1-6.6a5.2 5.2 0 0 0-1.4-3.6 4.8 4.8 0 "
    "0 "
    "0-.1-3.6s-1.1-.3-3.7 1.4a12.6 12.6 0 0 0-6.6 0C6 1.6 4.9 2 4.9 2a4.8 4.8 0 0 0-.1 3.6A5.2 5.2 0 0 0 3.4 "
    "9.2c0 5.1 3.1 6.3 6.1 6.6a3 3 0 0 0-.9 2.3V22");

QString text(const QJsonObject& r, const char* key) {
    return json::str(r, QLatin1String(key));
}

// A rounded square with the owner's avatar, or the GitHub outline without one.
QWidget* avatar(const QJsonObject& r, int side, double outline, bool outlineWhenEmpty) {
    const QString url = text(r, "avatar");
    // With outlineWhenEmpty false, an empty address still goes to NetImg and `outline` has no
    // effect.
    if (url.isEmpty() && outlineWhenEmpty) {
        auto* box = new QWidget;
        box->setFixedSize(side, side);
        auto* lay = new QVBoxLayout(box);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(githubOutline(outline), 0, Qt::AlignCenter);
        return box;
    }
    auto* img = new NetImg({.url = url, .fit = BoxFit::Cover, .width = double(side), .height = double(side)});
    img->setObjectName(QStringLiteral("repoAvatar"));
    img->setFixedSize(side, side);
    img->setClipRadius(side / 4.0);
    return img;
}

// Tags on the left and buttons at the right edge of one line; when both do not fit, the
// buttons move to a line of their own below, still at the right edge.
class TagRow : public QWidget {
public:
    static constexpr int kGap = 8;

    // Takes the widgets over as children, so they are deleted with the row; no layout is
    // installed, and resizeEvent() sets their places.
    TagRow(QList<QWidget*> left, QList<QWidget*> right) : _left(std::move(left)), _right(std::move(right)) {
        setObjectName(QStringLiteral("repoTagRow"));
        for (QWidget* w : _left) w->setParent(this);
        for (QWidget* w : _right) w->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // With tags 120 wide and buttons 150 wide the line needs 120 + 8 + 150 = 278, so it breaks at
    // 277 and not at 278. Without tags the buttons never leave the first line.
    bool wraps(int width) const { return !_left.isEmpty() && span(_left) + kGap + span(_right) > width; }
    bool hasHeightForWidth() const override { return true; }
    // Must follow the same choice as resizeEvent(), or the row would be too short for its second
    // line. Tags 24 high and buttons 30 high take 24 + 8 + 30 = 62 when broken and 30 otherwise.
    int heightForWidth(int width) const override {
        return wraps(width) ? tallest(_left) + kGap + tallest(_right)
                            : std::max(tallest(_left), tallest(_right));
    }
    // The width 1 << 20 is so large that the line does not break, which makes the preferred height
    // that of a single line.
    QSize sizeHint() const override { return {span(_left) + kGap + span(_right), heightForWidth(1 << 20)}; }
    // The buttons alone set the least width, since tags can be narrowed; at that width a row with
    // tags takes two lines.
    QSize minimumSizeHint() const override { return {span(_right), heightForWidth(span(_right))}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const bool two = wraps(width());
        const int lineH = two ? tallest(_left) : std::max(tallest(_left), tallest(_right));
        int x = 0;
        for (QWidget* w : _left) {
            const QSize s = w->sizeHint();
            // Tags that run past the edge are narrowed, down to nothing. In a row 200 wide, a tag
            // of 60 at x = 180 gets 20, and the one after it, at x = 248, gets 0.
            w->setGeometry(x, (lineH - s.height()) / 2, std::min(s.width(), std::max(0, width() - x)),
                           s.height());
            x += s.width() + kGap;
        }
        const int top = two ? lineH + kGap : 0;
        const int rightH = two ? tallest(_right) : lineH;
        // Counted back from the right edge, so the last button ends exactly there: buttons 150
        // wide in a row of 300 start at 150.
        x = width() - span(_right);
        for (QWidget* w : _right) {
            const QSize s = w->sizeHint();
            w->setGeometry(x, top + (rightH - s.height()) / 2, s.width(), s.height());
            x += s.width() + kGap;
        }
    }

private:
    static int span(const QList<QWidget*>& ws) {
        int w = 0;
        for (QWidget* x : ws) w += x->sizeHint().width();
        // Gaps lie only between widgets: 60 and 80 give 60 + 80 + 8 = 148. The empty case is apart
        // because it would otherwise come out as -8.
        return ws.isEmpty() ? 0 : w + kGap * int(ws.size() - 1);
    }
    static int tallest(const QList<QWidget*>& ws) {
        int h = 0;
        for (QWidget* x : ws) h = std::max(h, x->sizeHint().height());
        return h;
    }

    QList<QWidget*> _left;
    QList<QWidget*> _right;
};

}  // namespace

// ----------------------------------------------------------------------------- TagPill

TagPill::TagPill(TagPillArgs args, QWidget* parent) : QWidget(parent), _a(std::move(args)) {
    setFont(ui::font(_a.px, _a.weight));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (_a.onTap) setCursor(Qt::PointingHandCursor);
}

QSize TagPill::sizeHint() const {
    const QFontMetricsF fm(font());
    // The padding is 0.4 of the height on each side. At height 24, a text 50 wide needs 50 + 19.2
    // = 69.2, and 83.2 with the dot and its 5-pixel gap; rounding up to 70 or 84 keeps the text
    // from being shortened.
    double w = ui::lineHint(fm, _a.text) + 2 * (_a.height * 0.4);
    if (_a.dot) w += kDot + 5;
    return {int(std::ceil(w)), int(std::ceil(_a.height))};
}

void TagPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double b = _a.line.isSet() ? _a.border : 0;
    // A pen is centred on its path, so the box shrinks by half the border to keep the stroke
    // inside the widget: 0.75 a side for 1.5.
    const QRectF box = QRectF(rect()).adjusted(b / 2, b / 2, -b / 2, -b / 2);
    p.setPen(b > 0 ? QPen(_a.line.get(), b) : Qt::NoPen);
    p.setBrush(_a.fill.isSet() ? QBrush(_a.fill.get()) : Qt::NoBrush);
    p.drawPath(ui::roundedPath(box, box.height() / 2));
    // The same padding and dot steps as in sizeHint(); a change to one needs the other.
    double x = _a.height * 0.4;
    if (_a.dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(_a.dot->get(C::ink3));
        p.drawEllipse(QRectF(x, (height() - kDot) / 2, kDot, kDot));
        x += kDot + 5;
    }
    p.setPen(_a.textColor.get(C::ink));
    p.setFont(font());
    // The text may run into the right padding before it is shortened, which happens when TagRow
    // gives the pill much less than its hint.
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
               ui::elideLine(fontMetrics(), _a.text, int(width() - x)));
}

void TagPill::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps it from the widget behind. A pill without a callback leaves it to
    // QWidget, which lets it travel on to the parent.
    if (_a.onTap && event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void TagPill::mouseReleaseEvent(QMouseEvent* event) {
    if (!_a.onTap || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Letting go outside the pill cancels the tap.
    if (rect().contains(event->position().toPoint())) _a.onTap();
}

QWidget* githubOutline(double size) {
    auto* icon = new LineIcon({kGithubPath}, {}, &C::ink, size, 2);
    icon->setObjectName(QStringLiteral("githubOutline"));
    return icon;
}

// ---------------------------------------------------------------------------- RepoCard

RepoCard::RepoCard(QJsonObject repo, std::optional<int> rank, QWidget* parent)
    : RepoCard(repo::share(std::move(repo)), rank, parent) {}

// A null record becomes a shared empty object, because build() and the tap callbacks dereference
// _repo without a test.
RepoCard::RepoCard(RepoMap repo, std::optional<int> rank, QWidget* parent)
    : Brutal({.radius = 18, .depth = 3, .border = 2, .padding = QMarginsF(14, 14, 14, 14)}, parent),
      _repo(repo ? std::move(repo) : repo::share({})) {
    setObjectName(QStringLiteral("repoCard"));
    setOnTap([this] { explainRepo(this, _repo); });
    build(rank);
}

void RepoCard::build(std::optional<int> rank) {
    const QJsonObject& r = *_repo;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    // rank counts from 0: 0 to 2 show as 1 to 3 in kRankHot, and 3 shows as 4 in C::ink3.
    if (rank) {
        _rank = ui::label(QString::number(*rank + 1), 24, 900,
                          *rank <= 2 ? ColorRef::rgba(kRankHot) : ColorRef(&C::ink3), 1);
        styleRank(_rank, 28);
        _rank->setObjectName(QStringLiteral("repoRank"));
        head->addWidget(_rank, 0, Qt::AlignVCenter);
    }
    head->addWidget(avatar(r, 40, 24, false), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    auto* name = ui::label(text(r, "name"), 15.5, 900, &C::ink, 1);
    name->setObjectName(QStringLiteral("repoName"));
    names->addWidget(name);
    names->addWidget(ui::label(text(r, "owner"), 12, 600, &C::ink3, 1));
    head->addLayout(names, 1);
    auto* stars = new TagPill({.text = repo::starText(r),
                               .fill = ColorRef::rgba(kStarFill),
                               .textColor = ColorRef::rgba(kDarkText),
                               .px = 12,
                               .weight = 900,
                               .height = 24});
    stars->setObjectName(QStringLiteral("repoStars"));
    head->addWidget(stars, 0, Qt::AlignVCenter);
    column->addLayout(head);

    const QString zh = text(r, "zh");
    const QString description = text(r, "description");
    if (!zh.isEmpty()) {
        auto* line = ui::label(zh, 14.5, 800, &C::ink, 2, 1.45);
        line->setObjectName(QStringLiteral("repoZh"));
        column->addWidget(line);
    }
    if (!description.isEmpty()) {
        // With a zh text above it the description is set smaller and in C::ink3; alone it takes
        // the main role, larger and in C::ink2.
        auto* line = zh.isEmpty() ? ui::label(description, 13.5, 500, &C::ink2, 3, 1.5)
                                  : ui::label(description, 12, 500, &C::ink3, 1);
        line->setObjectName(QStringLiteral("repoDescription"));
        column->addWidget(line);
    }

    QList<QWidget*> tags;
    QList<QWidget*> buttons;
    const QString cat = text(r, "cat");
    if (!cat.isEmpty()) {
        tags << new TagPill({.text = cat,
                             .fill = &C::blueSoft,
                             .textColor = ColorRef::rgba(kCatInk),
                             .line = ColorRef::rgba(kCatInk),
                             .border = 1.5,
                             .px = 11.5,
                             .height = 24});
    }
    const QString language = text(r, "language");
    if (!language.isEmpty()) {
        // A language without a known colour still gets its dot, in C::ink3.
        const std::optional<QColor> color = repo::languageColor(language);
        auto* lang = new TagPill({.text = language,
                                  .textColor = &C::ink2,
                                  .px = 12,
                                  .weight = 700,
                                  .dot = color ? ColorRef(*color) : ColorRef(&C::ink3),
                                  .height = 24});
        lang->setObjectName(QStringLiteral("repoLanguage"));
        tags << lang;
    }
    if (repo::inCatalog(r)) {
        _download =
            new PillBtn({.label = QStringLiteral("Brivane有 · 去下载"),
                         .color = ColorRef::rgba(kToApp),
                         .textColor = QColor(Qt::white),
                         .onTap =
                             [this] {
                                 // Goes through _repo rather than r, since r is a local of build()
                                 // and is gone by the time of a tap. Only id and title are handed
                                 // on.
                                 openApp(this, QJsonObject{{QStringLiteral("id"), repo::postId(*_repo)},
                                                           {QStringLiteral("title"), text(*_repo, "name")}});
                             },
                         .height = 30});
        buttons << _download;
    }
    buttons << new PillBtn({.label = QStringLiteral("GitHub"),
                            .color = &C::paper,
                            .textColor = &C::ink,
                            .onTap = [this] { routes::openUrl(this, text(*_repo, "url")); },
                            .height = 30});
    column->addWidget(new TagRow(tags, buttons));

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto* share = new PillBtn(
        {.label = QStringLiteral("分享给基友"),
         .color = ColorRef::rgba(kShare),
         .textColor = QColor(Qt::white),
         .onTap = [this] { routes::openShare(this, repo::shareData(*_repo, Api::I().site())); },
         .height = 32,
         .icon = new Gi(QStringLiteral("send"), QColor::fromRgba(kShareGlyphFill), 16, QColor(Qt::white))});
    share->setObjectName(QStringLiteral("repoShare"));
    // Share and recommend have the same stretch, so they divide the row; without recommend, share
    // fills it.
    actions->addWidget(share, 1);
    if (repo::canRecommend(r)) {
        _recommend = new PillBtn(
            {.label = QStringLiteral("提交到Brivane"),
             .color = ColorRef::rgba(kRecommend),
             .textColor = ColorRef::rgba(kDarkText),
             .onTap = [this] { recommendRepo(this, *_repo); },
             .height = 32,
             .icon = new Gi(QStringLiteral("bulb"), std::nullopt, 16, ColorRef::rgba(kDarkText))});
        actions->addWidget(_recommend, 1);
    }
    column->addLayout(actions);
    setChild(content);
}

// ---------------------------------------------------------------------------- RepoMini

RepoMini::RepoMini(QJsonObject ref, std::function<void()> onTap, QWidget* parent)
    : Brutal({.color = &C::blueSoft,
              .radius = 14,
              .depth = 0,
              .border = 2,
              .padding = QMarginsF(10, 10, 10, 10),
              .onTap = std::move(onTap),
              .reserve = 0},
             parent) {
    setObjectName(QStringLiteral("repoMini"));
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Top alignment keeps the avatar level with the title when the text beside it grows taller
    // than 40 pixels.
    row->addWidget(avatar(ref, 40, 24, true), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    const QString name = text(ref, "name");
    auto* title = ui::label(name.isEmpty() ? text(ref, "repo") : name, 15, 900, &C::ink, 1);
    title->setObjectName(QStringLiteral("repoMiniTitle"));
    column->addWidget(title);
    // zh wins over description; with neither, the label is left out so that no empty line adds its
    // spacing.
    const QString line = text(ref, "zh").isEmpty() ? text(ref, "description") : text(ref, "zh");
    if (!line.isEmpty()) column->addWidget(ui::label(line, 13, 500, &C::ink2, 0, 1.45));
    auto* meta = ui::label(repo::miniLine(ref), 11.5, 600, &C::ink3, 1);
    meta->setObjectName(QStringLiteral("repoMiniMeta"));
    column->addWidget(meta);
    row->addLayout(column, 1);
    if (repo::inCatalog(ref)) {
        // Has no onTap, so a press on it goes on to the parent and the badge is no separate
        // target.
        auto* badge = new TagPill({.text = QStringLiteral("去下载"),
                                   .fill = ColorRef::rgba(kToApp),
                                   .textColor = QColor(Qt::white),
                                   .px = 11,
                                   .weight = 900,
                                   .height = 22});
        badge->setObjectName(QStringLiteral("repoMiniBadge"));
        row->addWidget(badge, 0, Qt::AlignVCenter);
    }
    setChild(content);
}
