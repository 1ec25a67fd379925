// ArticlesPage and ArticlePage.
#include "community/articles.h"

#include "community/article_card.h"
#include "community/articles_logic.h"
#include "community/articles_state.h"
#include "core/api.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/request_failure.h"
#include "core/theme.h"
#include "ui/html_view.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/page_scroll.h"
#include "ui/routes.h"
#include "ui/spinner.h"
#include "ui/ui.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Long lines are hard to read: both pages keep to a column of at most this width.
constexpr int kMaxWidth = 860;
// Left and right margin used by both the list rows and the body of the reading page.
constexpr int kSide = 16;

// Three strokes that together draw the share icon: the open tray, the shaft and the arrow head at
// its top.
const QStringList kSharePaths = {
    QStringLiteral("M4.5 12.5v6a1.5 1.5 0 0 0 1.5 1.5h12a1.5 1.5 0 0 0 1.5-1.5v-6"),
    QStringLiteral("M12 3.5v11.5"), QStringLiteral("M7.5 8L12 3.5 16.5 8")};

// One row of the list: the cover beside the title, the summary and the reading time.
QWidget* articleRow(QWidget* page, const QJsonObject& article) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The cover widget is made whether or not the record names a cover, unlike the reading page,
    // which leaves it out when the address is empty.
    auto* cover =
        new NetImg({.url = json::str(article, QStringLiteral("cover")), .width = 112, .height = 72});
    cover->setClipRadius(12);
    row->addWidget(cover, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = ui::label(json::str(article, QStringLiteral("title")), 15, 900, &C::ink, 2, 1.35);
    title->setObjectName(QStringLiteral("articleRowTitle"));
    texts->addWidget(title);
    texts->addSpacing(4);
    auto* summary = ui::label(json::str(article, QStringLiteral("summary")), 12.5, 400, &C::ink2, 1);
    summary->setObjectName(QStringLiteral("articleRowSummary"));
    texts->addWidget(summary);
    auto* meta = ui::label(articles::rowMeta(article), 11.5, 700, &C::ink3, 1);
    meta->setObjectName(QStringLiteral("articleRowMeta"));
    texts->addWidget(meta);
    row->addLayout(texts, 1);

    // The tap handler holds its own copy of the record, so it does not depend on where the item
    // sits in the state's list.
    auto* card = new Brutal({.child = content,
                             .radius = 18,
                             .depth = 3,
                             .border = 2,
                             .padding = QMarginsF(10, 10, 10, 10),
                             .onTap = [page, article] { openArticle(page, article); }});
    card->setObjectName(QStringLiteral("articleRow"));
    // The card gets its side gap and the 14 px below it from this wrapper, since the list layout
    // itself has no spacing. The wrapper is what _rows keeps, not the card.
    auto* outer = new QWidget;
    auto* lay = new QVBoxLayout(outer);
    lay->setContentsMargins(kSide, 0, kSide, 14);
    lay->addWidget(card);
    return outer;
}

}  // namespace

// ----------------------------------------------------------------------------- ArticlesPage

ArticlesPage::ArticlesPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("articlesPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new PageScroll(kMaxWidth);
    _scroll->setObjectName(QStringLiteral("articlesScroll"));
    outer->addWidget(_scroll);
    QVBoxLayout* column = _scroll->column();
    column->addWidget(new TopBar({.title = QStringLiteral("Brivane文章"), .actions = {}, .back = true}));
    // Status and rows live in separate boxes, so the spinner or message can be replaced without
    // touching rows that are already there.
    auto* status = new QWidget;
    _status = new QVBoxLayout(status);
    _status->setContentsMargins(0, 0, 0, 0);
    column->addWidget(status);
    auto* list = new QWidget;
    _list = new QVBoxLayout(list);
    _list->setContentsMargins(0, 8, 0, 0);
    _list->setSpacing(0);
    column->addWidget(list);
    column->addSpacing(60);
    column->addStretch(1);

    // Created and connected before the first more() below, so a change signalled during that call
    // already reaches build().
    _state = new ArticlesState(this);
    connect(_state, &ArticlesState::changed, this, &ArticlesPage::build);
    QScrollBar* bar = _scroll->verticalScrollBar();
    // A moved value is taken as the reader's scrolling and a new range as a change in length; only
    // the first may ask again for a failed page.
    connect(bar, &QScrollBar::valueChanged, this, [this] { checkEnd(true); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { checkEnd(false); });
    _state->more();
}

void ArticlesPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

// Runs on each change of the state. The status box is redrawn whole, while rows are only added,
// which keeps the scroll position.
void ArticlesPage::build() {
    buildStatus();
    appendRows();
    // A list too short to scroll asks for more once it is laid out.
    if (_checkQueued) return;
    // Several changes before the timer fires share one check. The page is the timer's context, so
    // the check is dropped if the page goes first.
    _checkQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the check, because checkEnd() may start a request whose change signal
        // runs build() again, and that call must be able to queue a check of its own.
        _checkQueued = false;
        // Measured once the new rows are laid out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Passing false matters here: a failure also leads to build(), so asking again from this
        // place would repeat a failing request endlessly.
        checkEnd(false);
    });
}

// Says something only while the list is empty. Once there are rows, loading and failures of later
// pages leave this box blank.
void ArticlesPage::buildStatus() {
    ui::clearLayout(_status);
    if (!_state->items().isEmpty()) return;
    if (_state->loading()) {
        auto* spinner = new Spinner(28);
        spinner->setObjectName(QStringLiteral("articlesSpinner"));
        _status->addWidget(ui::centred(spinner, 40));
        return;
    }
    // The failure text wins over the "no articles yet" text when the first page could not be read.
    auto* empty = new Empty({.text = _state->error().value_or(QStringLiteral("还没有文章"))});
    empty->setObjectName(QStringLiteral("articlesEmpty"));
    _status->addWidget(empty);
}

// The number of rows tells how many items are already shown, so with 12 rows and 24 items only
// items 12 to 23 get a row. This relies on earlier items keeping their place and content.
void ArticlesPage::appendRows() {
    const QList<QJsonObject>& items = _state->items();
    for (qsizetype i = _rows.size(); i < items.size(); ++i) {
        QWidget* row = articleRow(this, items.at(i));
        _rows.append(row);
        _list->addWidget(row);
    }
}

void ArticlesPage::checkEnd(bool scrolled) {
    // A failed page is asked for again when the reader scrolls, not as the list settles.
    if (!scrolled && _state->error()) return;
    // With a maximum of 2000, a value of 1601 asks for the next page and 1600 does not. A list
    // that fits its window has a maximum of 0, so 0 > -400 holds and it asks at once.
    const QScrollBar* bar = _scroll->verticalScrollBar();
    if (bar->value() > bar->maximum() - articles::kMoreDistance) _state->more();
}

// ------------------------------------------------------------------------------ ArticlePage

ArticlePage::ArticlePage(QJsonObject article, QWidget* parent) : QWidget(parent), _given(std::move(article)) {
    setObjectName(QStringLiteral("articlePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new PageScroll(kMaxWidth);
    _scroll->setObjectName(QStringLiteral("articleScroll"));
    outer->addWidget(_scroll);
    build();
    // The returned task is not awaited: a QCoro task starts running when called and goes on after
    // its handle is dropped. The page is therefore drawn from the given record first.
    load();
}

void ArticlePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

QCoro::Task<> ArticlePage::load() {
    // The page may be closed while the request runs, so members are touched after the wait only if
    // this pointer still holds.
    QPointer self(this);
    // Awaited apart.
    QCoro::Task<RequestOutcome> request = outcomeOf(Api::I().get(articles::articlePath(_given)));
    const RequestOutcome outcome = co_await std::move(request);
    if (!self) co_return;
    // One of _error and _loaded is set here, and build() picks the body's look from them.
    if (outcome.failure)
        _error = outcome.failure;
    else
        _loaded = json::toObj(outcome.answer);
    build();
}

// Called at construction and again when the request ends. Each run replaces the column's widgets,
// so pointers taken earlier from shareButton() must not be kept across it.
void ArticlePage::build() {
    // Read before the column is emptied, as shorter content can pull the scroll bar back.
    const int offset = _scroll->offset();
    QVBoxLayout* column = _scroll->column();
    ui::clearLayout(column);
    const QJsonObject article = shown();

    _share = new IconBtn(
        {.icon = new LineIcon(kSharePaths, {}, &C::ink, 21, 2), .onTap = [this] { share(); }, .size = 44});
    _share->setObjectName(QStringLiteral("articleShare"));
    _share->setToolTip(QStringLiteral("分享"));
    column->addWidget(new TopBar({.title = QString(), .actions = {_share}, .back = true}));

    auto* body = new QWidget;
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(kSide, 4, kSide, 60);
    lay->setSpacing(0);
    auto* title = ui::label(json::str(article, QStringLiteral("title")), 22, 900, &C::ink, 0, 1.35);
    title->setObjectName(QStringLiteral("articleTitle"));
    lay->addWidget(title);
    lay->addSpacing(6);
    auto* meta = ui::label(articles::pageMeta(article), 12.5, 700, &C::ink3, 0);
    meta->setObjectName(QStringLiteral("articleMeta"));
    lay->addWidget(meta);
    const QString cover = json::str(article, QStringLiteral("cover"));
    if (!cover.isEmpty()) {
        lay->addSpacing(14);
        lay->addWidget(new ArticleCover(cover, 16.0 / 9.0, 16, false));
    }
    lay->addSpacing(14);
    // Three cases: the full record has arrived, the request failed, or it is still running. _body
    // is set only in the first and stays null until then.
    if (_loaded) {
        // The content passes through cleanContentHtml() before it is displayed, and a tapped link
        // is made absolute by linkTarget() before it is opened.
        _body = new HtmlView({.html = fmt::cleanContentHtml(json::str(article, QStringLiteral("content"))),
                              .fontPx = 15.5,
                              .lineHeight = 1.8,
                              .color = &C::ink,
                              .onLink = [this](QString href) { routes::openUrl(this, linkTarget(href)); }});
        lay->addWidget(_body);
    } else if (_error) {
        auto* failure = ui::label(*_error, 14, 700, &C::ink3, 0, 1.5);
        failure->setObjectName(QStringLiteral("articleFailure"));
        failure->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        auto* box = new QWidget;
        auto* inset = new QVBoxLayout(box);
        inset->setContentsMargins(30, 30, 30, 30);
        inset->addWidget(failure);
        lay->addWidget(box);
    } else {
        auto* spinner = new Spinner(28);
        spinner->setObjectName(QStringLiteral("articleSpinner"));
        lay->addWidget(ui::centred(spinner, 30));
    }
    column->addWidget(body);
    column->addStretch(1);
    // The full record keeps the reader where they were.
    _scroll->verticalScrollBar()->setValue(offset);
}

QString ArticlePage::linkTarget(const QString& href) const {
    // For an article whose path is /posts/7, the link a.png leads to /posts/a.png and /a.png to
    // the root of the same site; an absolute link keeps its own address.
    QUrl base(json::str(shown(), QStringLiteral("url")));
    // A record with no usable absolute address falls back to the root of the site, so relative
    // links can still be resolved.
    if (!base.isValid() || base.isRelative()) base = QUrl(Api::I().site() + QLatin1Char('/'));
    return base.resolved(QUrl(href)).toString();
}

void ArticlePage::share() {
    // Reads shown() at the moment of the tap, so sharing works from the given record before the
    // full one is there.
    routes::openShare(this, articles::shareData(shown()));
}
