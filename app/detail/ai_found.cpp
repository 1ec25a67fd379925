/*
 * Turns two JSON arrays, apps and repositories, into a folding result card: a header row with
 * icons, counts and a pill, and below it a list whose rows exist from opening until the closing
 * animation has ended. A tap runs _toggle, which flips _open, starts _grow and asks once for the
 * details of each link-only repository. The answers go into _details, and _display puts them
 * before the original objects whenever the header or the list is rebuilt. heightForWidth and
 * placeParts do the same sums separately, so a change to one needs the same change in the other.
 * After a change of height, updateGeometry tells the parent and placeParts moves the children.
 */
#include "detail/ai_found.h"

#include "catalog/cards.h"
#include "catalog/repo_card.h"
#include "core/api.h"
#include "core/curves.h"
#include "core/json.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "detail/ai_parts.h"
#include "ui/elided_label.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/page_scroll.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kTileFill = 0xFFFFFFFF;
constexpr QRgb kPillFill = C::kBlue;
constexpr QRgb kPillInk = 0xFFFFFFFF;
constexpr double kRadius = 16;
constexpr double kBorder = 2;
// Reserved at the right and bottom edges only, so the inner width is the card's width less 2 * 12
// + 3.
constexpr double kShadow = 3;
constexpr int kPad = 12;
constexpr int kGap = 8;
constexpr int kTile = 34;
// Smaller than kTile, so neighbouring tiles overlap by 34 - 22 = 12 pixels.
constexpr int kTileStep = 22;
constexpr double kTileRadius = 10;
constexpr int kStripGap = 10;
constexpr int kPillHeight = 30;
constexpr int kPillPad = 12;
constexpr double kPillPx = 12.5;
constexpr double kChevron = 14;
constexpr int kChevronGap = 4;
constexpr int kAvatar = 38;
constexpr double kAvatarRadius = 9;
const QStringList kChevronDown = {QStringLiteral("M6 9l6 6 6-6")};
const QStringList kOpenNew = {QStringLiteral("M14 4h6v6"), QStringLiteral("M20 4l-9 9"),
                              QStringLiteral("M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5")};

// A missing or non-boolean "linkOnly" reads as false, so such a repository gets the full card.
bool linkOnly(const QJsonObject& repo) {
    return repo.value(QStringLiteral("linkOnly")).toBool();
}

// A picture in a white rounded tile with an outline.
class Tile : public QWidget {
public:
    // The picture lies inside the outline: with size 34 and border 2 it is 30 by 30 at (2, 2).
    Tile(const QString& url, int size, double radius, QWidget* placeholder, QWidget* parent = nullptr)
        : QWidget(parent), _radius(radius) {
        setFixedSize(size, size);
        const int inset = int(kBorder);
        _img = new NetImg({.url = url,
                           .fit = BoxFit::Cover,
                           .width = double(size - 2 * inset),
                           .height = double(size - 2 * inset),
                           .placeholder = placeholder},
                          this);
        _img->setGeometry(inset, inset, size - 2 * inset, size - 2 * inset);
        // The inner corner radius is the outer one less the border, here 10 - 2 = 8, so the
        // picture follows the outline's inner edge. A radius smaller than the border gives square
        // corners, not a negative radius.
        _img->setClipRadius(std::max(0.0, radius - kBorder));
        _img->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    NetImg* image() const { return _img; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintFramed(p, QRectF(rect()), _radius, kBorder, QColor::fromRgba(kTileFill), C::line);
    }

private:
    double _radius;
    NetImg* _img = nullptr;
};

}  // namespace

// "展开看看" / "收起" with a chevron that turns half a turn when open.
class AiFound::Toggle : public QWidget {
public:
    explicit Toggle(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("aiFoundToggle"));
        // The pill takes no taps of its own; they fall through to the header, which is tappable
        // over its whole width.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _turn.setEasingCurve(Curves::linear());
        connect(&_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
        setOpen(false, false);
    }
    QString text() const { return _open ? QStringLiteral("收起") : QStringLiteral("展开看看"); }
    // The share of the half turn, 0 closed and 1 open. The animated value counts only while the
    // animation runs; a stopped animation may hold an old value, so _open decides then.
    double turn() const {
        return _turn.state() == QAbstractAnimation::Running ? _turn.currentValue().toDouble()
                                                            : (_open ? 1.0 : 0.0);
    }
    void setOpen(bool open, bool animate) {
        // Read before _open changes and the animation stops, as turn() depends on both. A tap at
        // 0.4 while opening therefore turns back from 0.4 and does not jump to 1 first.
        const double from = turn();
        _open = open;
        setProperty("text", text());
        const QFontMetricsF fm(ui::font(kPillPx, 900));
        // The two labels differ in width, so the pill is resized with the state. The width is
        // rounded up, which keeps the text box in paintEvent at least as wide as the text: 24 +
        // 50.3 + 4 + 14 = 92.3 becomes 93.
        setFixedSize(int(std::ceil(2 * kPillPad + fm.horizontalAdvance(text()) + kChevronGap + kChevron)),
                     kPillHeight);
        _turn.stop();
        // With a scaled time of 0 nothing is started, and turn() gives the end position at once.
        if (animate && timescale::ms(kTurnMs) > 0) {
            _turn.setStartValue(from);
            _turn.setEndValue(open ? 1.0 : 0.0);
            _turn.setDuration(timescale::ms(kTurnMs));
            _turn.start();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintFramed(p, QRectF(rect()), height() / 2.0, kBorder, QColor::fromRgba(kPillFill), C::line);
        const QColor ink = QColor::fromRgba(kPillInk);
        p.setFont(ui::font(kPillPx, 900));
        p.setPen(ink);
        const QRectF textBox(kPillPad, 0, width() - 2 * kPillPad - kChevron - kChevronGap, height());
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, text());
        const QRectF chevron(width() - kPillPad - kChevron, (height() - kChevron) / 2, kChevron, kChevron);
        // The origin moves to the chevron's centre for the rotation and back again; otherwise the
        // chevron would swing around the pill's top left corner. A turn of 0.5 is 90 degrees.
        p.translate(chevron.center());
        p.rotate(180 * turn());
        p.translate(-chevron.center());
        LineIcon::paint(p, chevron, kChevronDown, {}, ink, 2.6);
    }

private:
    bool _open = false;
    QVariantAnimation _turn;
};

// The always shown line; a tap anywhere on it opens or closes the list.
class AiFound::Header : public TapArea {
public:
    // The tap callback keeps the card as a plain pointer, so the header must not outlive the card.
    explicit Header(AiFound* card) : TapArea([card] { card->_toggle(); }, card) {
        setObjectName(QStringLiteral("aiFoundHeader"));
        _row = new QHBoxLayout(this);
        _row->setContentsMargins(0, 0, 0, 0);
        _row->setSpacing(0);
    }
    QHBoxLayout* row() const { return _row; }
    // The pill made by the latest buildHeader; null until the first one has run.
    Toggle* toggle = nullptr;

private:
    QHBoxLayout* _row;
};

AiFound::AiFound(QJsonArray apps, QJsonArray repos, QWidget* parent)
    : QWidget(parent), _apps(std::move(apps)), _repos(std::move(repos)) {
    setObjectName(QStringLiteral("aiFound"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _header = new Header(this);
    // Two nested widgets: the clip takes the animated height while the list inside keeps its full
    // height, so rows are uncovered and not squeezed.
    _clip = new QWidget(this);
    _clip->setObjectName(QStringLiteral("aiFoundClip"));
    _list = new QWidget(_clip);
    _list->setObjectName(QStringLiteral("aiFoundList"));
    _listColumn = new QVBoxLayout(_list);
    _listColumn->setContentsMargins(0, 0, 0, 0);
    _listColumn->setSpacing(kGap);
    // Entries added to the shown list appear a turn later: measure again then.
    _list->installEventFilter(this);
    // Runs from 0 to 1 for closing as well as for opening. It is the share of the way from
    // _fromHeight to the new target, not the degree of openness.
    _grow.setStartValue(0.0);
    _grow.setEndValue(1.0);
    _grow.setEasingCurve(Curves::easeOutCubic());
    connect(&_grow, &QVariantAnimation::valueChanged, this, [this] {
        updateGeometry();
        placeParts();
    });
    // While the list closes its rows stay, so that they can be seen sliding away. Only here, with
    // _open false, does buildList remove them.
    connect(&_grow, &QVariantAnimation::finished, this, [this] {
        if (!_open) buildList();
        updateGeometry();
        placeParts();
    });
    buildHeader();
}

// Looked up by the "repo" field of the original object, the same key _loadRepo stores under;
// without an entry the original is returned.
QJsonObject AiFound::_display(const QJsonObject& repo) const {
    const auto it = _details.constFind(json::str(repo, QStringLiteral("repo")));
    return it != _details.constEnd() ? *it : repo;
}

// Apps come before repositories, and empty addresses are dropped before the limit counts. App
// icons "" and "a" with avatars "b", "c" and "d" give a, b, c. Equal addresses are not merged.
QStringList AiFound::iconUrls() const {
    QStringList all;
    for (const QJsonValue& app : _apps) all << json::str(app.toObject(), QStringLiteral("icon"));
    for (const QJsonValue& value : _repos) {
        const QJsonObject repo = _display(value.toObject());
        QString avatar = json::str(repo, QStringLiteral("avatar"));
        if (avatar.isEmpty()) avatar = json::str(repo, QStringLiteral("owner_avatar"));
        all << avatar;
    }
    QStringList out;
    for (const QString& url : all) {
        if (url.isEmpty()) continue;
        out << url;
        if (out.size() == kMaxIcons) break;
    }
    return out;
}

QString AiFound::titleText() const {
    return QStringLiteral("为你找到 %1 个结果").arg(_apps.size() + _repos.size());
}

// A kind with no entries is left out together with its separator, so 2 apps and no repositories
// give only the first part.
QString AiFound::summaryText() const {
    QStringList parts;
    if (!_apps.isEmpty()) parts << QStringLiteral("%1 个应用").arg(_apps.size());
    if (!_repos.isEmpty()) parts << QStringLiteral("%1 个 GitHub 项目").arg(_repos.size());
    return parts.join(QStringLiteral(" · "));
}

// Runs again after details have loaded, because they may bring an avatar. Each run makes a new
// pill set to the current state without animation, so a turn in progress ends there.
void AiFound::buildHeader() {
    QHBoxLayout* row = _header->row();
    ui::clearLayout(row);
    const QStringList icons = iconUrls();
    if (!icons.isEmpty()) {
        auto* strip = new QWidget;
        strip->setObjectName(QStringLiteral("aiFoundIcons"));
        strip->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Each tile after the first adds one step: three icons take 22 * 2 + 34 = 78 pixels, one
        // takes 34.
        strip->setFixedSize(kTileStep * int(icons.size() - 1) + kTile, kTile);
        for (int i = 0; i < icons.size(); ++i) {
            auto* tile = new Tile(icons[i], kTile, kTileRadius, nullptr, strip);
            tile->setObjectName(QStringLiteral("aiFoundIcon"));
            // Later siblings are drawn above earlier ones, so each tile covers the right edge of
            // the one before it.
            tile->move(i * kTileStep, 0);
        }
        row->addWidget(strip, 0, Qt::AlignVCenter);
        row->addSpacing(kStripGap);
    }
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto* title = ui::label(titleText(), 15, 900, &C::ink, 1);
    title->setObjectName(QStringLiteral("aiFoundTitle"));
    auto* summary = ui::label(summaryText(), 12, 700, &C::ink2, 1);
    summary->setObjectName(QStringLiteral("aiFoundSummary"));
    texts->addWidget(title);
    texts->addWidget(summary);
    row->addLayout(texts, 1);
    row->addSpacing(kGap);
    _header->toggle = new Toggle(nullptr);
    _header->toggle->setOpen(_open, false);
    row->addWidget(_header->toggle, 0, Qt::AlignVCenter);
}

// Always empties the column first, so calling it while closed is the way to drop the rows.
// contentHeight relies on the empty column to report 0.
void AiFound::buildList() {
    ui::clearLayout(_listColumn);
    if (!_open) return;
    for (const QJsonValue& app : _apps) {
        auto* row = new AppRow(app.toObject(), std::nullopt, QString(), false);
        row->setObjectName(QStringLiteral("aiFoundApp"));
        _listColumn->addWidget(row);
    }
    for (const QJsonValue& value : _repos) {
        const QJsonObject repo = _display(value.toObject());
        // The test is made on the displayed form: _loadRepo stores details with "linkOnly" false,
        // so the same entry moves from a link row to a full card on the next build.
        if (!linkOnly(repo)) {
            auto* card = new RepoCard(repo);
            card->setObjectName(QStringLiteral("aiFoundRepo"));
            _listColumn->addWidget(card);
            continue;
        }
        auto* inner = new QWidget;
        auto* lay = new QHBoxLayout(inner);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(10);
        auto* glyph = new Gi(QStringLiteral("code"), std::nullopt, 22);
        glyph->setFixedSize(22, 22);
        // The glyph is centred in a holder of its own, so it keeps 22 pixels inside the 38 pixel
        // picture.
        auto* holder = new QWidget;
        auto* holderLay = new QVBoxLayout(holder);
        holderLay->setContentsMargins(0, 0, 0, 0);
        holderLay->addWidget(glyph, 0, Qt::AlignCenter);
        auto* avatar = new NetImg({.url = json::str(repo, QStringLiteral("avatar")),
                                   .fit = BoxFit::Cover,
                                   .width = kAvatar,
                                   .height = kAvatar,
                                   .placeholder = holder});
        avatar->setFixedSize(kAvatar, kAvatar);
        avatar->setClipRadius(kAvatarRadius);
        lay->addWidget(avatar, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = ui::label(json::str(repo, QStringLiteral("name")), 15, 900, &C::ink, 1);
        name->setObjectName(QStringLiteral("aiFoundLinkName"));
        texts->addWidget(name);
        texts->addWidget(ui::label(json::str(repo, QStringLiteral("repo")), 12, 400, &C::ink3, 1));
        lay->addLayout(texts, 1);
        auto* open = new LineIcon(kOpenNew, {}, &C::ink, 17, 2);
        open->setFixedSize(17, 17);
        lay->addWidget(open, 0, Qt::AlignVCenter);
        const QString url = json::str(repo, QStringLiteral("url"));
        // The tap callback can't rely on the card still being there, so it holds a guarded pointer
        // and its own copy of the address.
        QPointer<AiFound> self(this);
        auto* row = new Brutal({.child = inner,
                                .radius = 18,
                                .depth = 3,
                                .border = 2,
                                .padding = QMarginsF(12, 10, 12, 10),
                                .onTap = [self, url] {
                                    if (self) routes::openUrl(self, url);
                                }});
        row->setObjectName(QStringLiteral("aiFoundLink"));
        _listColumn->addWidget(row);
    }
}

void AiFound::_toggle() {
    // Measured before _open flips and _grow stops, since both go into the result. A tap halfway
    // through opening a 300 pixel list at value 0.5 starts the closing from 150.
    _fromHeight = shownListHeight(std::max(0, width() - 2 * kPad - int(kShadow)));
    _open = !_open;
    // The rows must exist before placeParts runs, as the target height is measured from them. On
    // closing they are left alone.
    if (_open) buildList();
    if (_header->toggle) _header->toggle->setOpen(_open, true);
    // Stopping midway emits no finished signal, so a reopened list is not emptied by the run it
    // interrupts.
    _grow.stop();
    _grow.setDuration(timescale::ms(kOpenMs));
    // With a scaled duration of 0 no run takes place and no finished signal comes, so a closing
    // list is emptied right here.
    if (_grow.duration() > 0)
        _grow.start();
    else if (!_open)
        buildList();
    updateGeometry();
    placeParts();
    if (!_open) return;
    for (const QJsonValue& value : std::as_const(_repos)) {
        const QJsonObject repo = value.toObject();
        if (!linkOnly(repo)) continue;
        const QString key = json::str(repo, QStringLiteral("repo"));
        // _repos keeps the original objects, which stay link-only even after loading, so this set
        // alone prevents a second request. It also lets two entries with the same key share one.
        if (_requested.contains(key)) continue;
        _requested.insert(key);
        _loadRepo(repo, key);
    }
}

// The arguments are taken by value because they must live in the coroutine across the wait. The
// caller drops the task and the coroutine goes on without it, so the card may be gone when the
// answer comes.
QCoro::Task<> AiFound::_loadRepo(QJsonObject repo, QString key) {
    QPointer<AiFound> self(this);
    QJsonValue answer;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> request = Api::I().get(QStringLiteral("/github/repo?repo=") + Api::seg(key));
        answer = co_await std::move(request);
    } catch (const std::exception&) {
        // Nothing is shown: the next expansion asks again.
        if (self) _requested.remove(key);
        co_return;
    }
    // No member may be touched between the wait and this check.
    if (!self) co_return;
    const QJsonObject got = answer.toObject();
    // An answer without a usable "repo" leaves the link row as it is. The key stays in _requested,
    // so unlike after an exception it is not asked for again.
    if (!answer.isObject() || !got.value(QStringLiteral("repo")).isString()) co_return;
    QJsonObject merged = repo;
    // Loaded values replace those of the link, while fields the answer lacks, such as the link's
    // own "url", are kept.
    for (auto it = got.begin(); it != got.end(); ++it) merged.insert(it.key(), it.value());
    // Comes after the loop so that no value from the answer can override it.
    merged.insert(QStringLiteral("linkOnly"), false);
    // Stored under the key that was asked for, not the answer's "repo", since _display looks up by
    // the original name.
    _details.insert(key, merged);
    buildHeader();
    if (_open) buildList();
    updateGeometry();
    placeParts();
}

int AiFound::contentHeight(int width) const {
    if (_listColumn->count() == 0) return 0;
    QLayout* lay = _list->layout();
    return lay->hasHeightForWidth() ? lay->totalHeightForWidth(width) : lay->totalSizeHint().height();
}

// The target is measured afresh on every call, so rows that change size during the run are
// followed. From 150 to 0 at value 0.25 the height is 150 - 37.5 = 112.5, rounded to 113.
int AiFound::shownListHeight(int width) const {
    const int target = _open ? contentHeight(width) : 0;
    if (_grow.state() != QAbstractAnimation::Running) return target;
    const double v = _grow.currentValue().toDouble();
    return int(std::round(_fromHeight + (target - _fromHeight) * v));
}

// At width 360 the inner width is 360 - 24 - 3 = 333. With a 38 pixel header the closed card is 12
// + 38 + 12 + 3 = 65 high; a 200 pixel list adds 8 + 200. The gap counts only while some of the
// list shows.
int AiFound::heightForWidth(int width) const {
    const int inner = std::max(0, width - 2 * kPad - int(kShadow));
    const int head = std::max(_header->layout()->totalHeightForWidth(inner), kTile);
    const int list = shownListHeight(inner);
    return kPad + head + (list > 0 ? kGap + list : 0) + kPad + int(kShadow);
}

// The height fits a width of 360 only; at other widths heightForWidth gives the right one.
QSize AiFound::sizeHint() const {
    const int w = 360;
    return {w, heightForWidth(w)};
}

QSize AiFound::minimumSizeHint() const {
    return {120, heightForWidth(120)};
}

bool AiFound::eventFilter(QObject* watched, QEvent* event) {
    // The request is only observed and then passed on, so the list still handles it itself.
    if (watched == _list && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeParts();
    }
    return QWidget::eventFilter(watched, event);
}

void AiFound::resizeEvent(QResizeEvent*) {
    placeParts();
}

void AiFound::placeParts() {
    const int inner = std::max(0, width() - 2 * kPad - int(kShadow));
    const int head = std::max(_header->layout()->totalHeightForWidth(inner), kTile);
    _header->setGeometry(kPad, kPad, inner, head);
    const int full = contentHeight(inner);
    const int shown = shownListHeight(inner);
    // Kept shown at any height: entries added to a hidden list would never be laid out.
    _clip->setGeometry(kPad, kPad + head + kGap, inner, std::max(0, shown));
    // Never lower than its content, even under a clip of height 0, so the rows are laid out at
    // full size before they are uncovered.
    _list->setGeometry(0, 0, inner, std::max(full, shown));
    update();
}

void AiFound::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The body is drawn 3 pixels short at the right and bottom, which leaves room for the shadow
    // that heightForWidth has counted in.
    aiparts::paintShadowed(p, QRectF(0, 0, width() - kShadow, height() - kShadow), kRadius, kBorder, kShadow,
                           C::blueSoft);
}
