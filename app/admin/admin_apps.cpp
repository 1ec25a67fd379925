/*
 * Lists the apps of one status tab and search text and carries out what is picked from a card's
 * menu. A new tab, a new search or a return from the editor runs _load, which fetches the list
 * page by page and replaces it. A tap on a card goes through _menu; quick changes and summaries
 * end in _set, which posts the change and patches that one row instead of reloading. The page may
 * be destroyed during any await, so the coroutines check a QPointer before touching it again.
 */
#include "admin/admin_apps.h"

#include "admin/admin_app_edit.h"
#include "admin/admin_app_menu.h"
#include "admin/admin_ask.h"
#include "admin/admin_tabs.h"
#include "catalog/app_icon.h"
#include "catalog/cards.h"
#include "core/api.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/request_failure.h"
#include "core/theme.h"
#include "ui/icons.h"
#include "ui/page_scroll.h"
#include "ui/routes.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace admin;

namespace {

// The first texts are status values: "publish" is also where _status starts, and "publish" and
// "draft" are what quickChange sends.
const QList<Tab> kTabs = {{QStringLiteral("publish"), QStringLiteral("已上架")},
                          {QStringLiteral("draft"), QStringLiteral("草稿")},
                          {QStringLiteral("pending"), QStringLiteral("待审")}};

const QStringList kChevron = {QStringLiteral("M9 5l7 7-7 7")};

}  // namespace

AdminAppsPage::AdminAppsPage(QWidget* parent) : ListPage(QStringLiteral("应用管理"), {}, parent) {
    setObjectName(QStringLiteral("adminAppsPage"));
    QPointer self(this);
    auto* find = new IconBtn({.icon = new Gi(QStringLiteral("search"), std::nullopt, 22),
                              .onTap =
                                  [self] {
                                      if (self) self->search();
                                  },
                              .size = 42});
    find->setObjectName(QStringLiteral("appsSearch"));
    page()->setActions({find});
    // The callback only reloads, so _status, handed over by pointer, has to hold the new tab
    // before it runs.
    _tabs = addStatusTabs(kTabs, &_status, [self] {
        if (self) self->_load();
    });
    auto* query = new QWidget;
    _query = new QVBoxLayout(query);
    _query->setContentsMargins(0, 0, 0, 0);
    head()->addWidget(query);
    // Comes last because the task starts running at once, and buildQuery inside it needs the
    // _query layout made above.
    _load();
}

QCoro::Task<> AdminAppsPage::_load() {
    QPointer self(this);
    // Numbers this load so that a later one makes it stale. If the tab changes while page 2 is on
    // its way, the older load stops at its next check and cannot overwrite the newer list.
    const int load = _loads.next();
    buildQuery();
    setItems(std::nullopt);
    const QString status = _status;
    const QString q = _q;
    QList<QJsonObject> rows;
    int pages = 1;
    // One page after the other; the last answer's page count decides whether another follows.
    for (int n = 1; n <= pages; ++n) {
        // Awaited apart.
        QCoro::Task<RequestOutcome> request = outcomeOf(Api::I().get(appsPath(status, q, n), false));
        const RequestOutcome outcome = co_await std::move(request);
        // self is tested first, since _loads is a member of the page.
        if (!self || !_loads.isCurrent(load)) co_return;
        // A failure on a later page also discards the rows gathered so far; the list is either
        // complete or empty.
        if (outcome.failure || !outcome.answer.isObject()) {
            setItems(QList<QJsonObject>());
            co_return;
        }
        rows.append(itemsOf(outcome.answer));
        // Read anew from each answer: if page 1 reports 2 pages and page 2 reports 3, a third
        // request follows. pagesOf caps the count, so the loop ends.
        pages = pagesOf(outcome.answer);
    }
    setItems(rows);
}

void AdminAppsPage::buildQuery() {
    // Clearing comes before the empty check, so that ending a search also removes its row.
    ui::clearLayout(_query);
    if (_q.isEmpty()) return;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("appsQuery"));
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(ConsolePage::kSide, 2, ConsolePage::kSide, 6);
    lay->setSpacing(8);
    auto* text = ui::label(QStringLiteral("搜索「") + _q + QStringLiteral("」"), 14, 900, &C::ink, 1);
    text->setObjectName(QStringLiteral("appsQueryText"));
    lay->addWidget(text, 1);
    QPointer self(this);
    lay->addWidget(linkText(
        QStringLiteral("清除"),
        [self] {
            if (!self) return;
            self->_q.clear();
            // Reloading also takes this row away, as _load calls buildQuery with the query now
            // empty.
            self->_load();
        },
        "appsQueryClear"));
    _query->addWidget(row);
}

QCoro::Task<> AdminAppsPage::search() {
    QPointer self(this);
    // Awaited apart.
    QCoro::Task<std::optional<QString>> asked =
        ask(this, QStringLiteral("搜索应用"), {.hint = QStringLiteral("输入名字"), .type = AskKind::Text});
    const std::optional<QString> text = co_await std::move(asked);
    // No value leaves the current search alone, whereas an empty text is accepted and ends it.
    if (!self || !text) co_return;
    _q = *text;
    _load();
}

// Takes the record by value: the copy lives in the coroutine and outlasts any rebuilding of the
// list while the menu is open.
QCoro::Task<> AdminAppsPage::_menu(QJsonObject app) {
    QPointer self(this);
    // Awaited apart.
    QCoro::Task<std::optional<AppAction>> menu = showAppMenu(this, app);
    const std::optional<AppAction> action = co_await std::move(menu);
    if (!self || !action) co_return;
    // The six on/off actions are handled here, which leaves the switch with the four that open
    // something or ask for input. _set is started without being awaited.
    if (isQuickChange(*action)) {
        _set(app, quickChange(*action));
        co_return;
    }
    switch (*action) {
        case AppAction::Edit:
            openEditor(recordId(app));
            break;
        case AppAction::Summary:
            editSummary(app);
            break;
        case AppAction::View:
            openApp(this, app);
            break;
        case AppAction::Web: {
            const QString url = json::str(app, QStringLiteral("edit_url")).trimmed();
            if (!url.isEmpty()) routes::openUrl(this, url);
            break;
        }
        default:
            break;
    }
}

QCoro::Task<> AdminAppsPage::editSummary(QJsonObject app) {
    QPointer self(this);
    // Awaited apart.
    QCoro::Task<std::optional<QString>> asked =
        ask(this, QStringLiteral("一句话简介"), {.init = json::str(app, QStringLiteral("summary"))});
    const std::optional<QString> text = co_await std::move(asked);
    // An empty text counts as a cancel, so a summary cannot be blanked from here.
    if (!self || !text || text->isEmpty()) co_return;
    _set(app, summaryChange(*text));
}

QCoro::Task<> AdminAppsPage::openEditor(qint64 id) {
    // Without a positive id there is no record to open, so the editor is not created.
    if (id <= 0) {
        toast(this, QStringLiteral("这条记录没有编号，无法处理"));
        co_return;
    }
    QPointer self(this);
    // Awaited apart.
    QCoro::Task<> edited = ui::pushPage(this, new AdminAppEditPage(id));
    co_await std::move(edited);
    // pushPage returns no result here, so the list is reloaded after each visit, whether or not
    // anything was saved.
    if (self) _load();
}

QCoro::Task<> AdminAppsPage::_set(QJsonObject app, AppChange change) {
    QPointer self(this);
    // A local of the coroutine, so the hold lasts across the await until _set ends. If it is not
    // obtained, nothing is sent.
    const RowHold hold(this, app);
    if (!hold) co_return;
    // Awaited apart.
    QCoro::Task<std::optional<QJsonObject>> sent = post(app, QStringLiteral("apps"), change.body);
    const std::optional<QJsonObject> answer = co_await std::move(sent);
    // Without an answer the row stays as it was and no success toast appears.
    if (!self || !answer) co_return;
    toast(this, change.done);
    // _status is read after the await, so the tab shown now decides whether the row leaves. An app
    // published from the drafts tab is removed there, while a pinned one stays and is replaced.
    const PatchedRow patched = patchRow(app, change.body, *answer, _status);
    if (patched.leavesTab)
        removeShown(app);
    else
        replaceShown(app, patched.row);
    Api::I().sync(true);
}

QWidget* AdminAppsPage::card(const QJsonObject& app, int) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new AppIcon(app, 46), 0, Qt::AlignVCenter);
    row->addSpacing(10);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    auto* title = ui::label(json::text(app.value(QStringLiteral("title"))), 15, 900, &C::ink, 1);
    title->setObjectName(QStringLiteral("appTitle"));
    top->addWidget(title, 0, Qt::AlignVCenter);
    // Needs a JSON true; patchRow turns the 1 that was sent into true, so a newly featured app
    // gets its tag.
    if (app.value(QStringLiteral("featured")) == QJsonValue(true)) {
        top->addSpacing(6);
        auto* tag = new Tag({.text = QStringLiteral("精选"),
                             .bg = QColor::fromRgba(kFeatured),
                             .fg = ColorRef::rgba(ConsolePage::kOnAccent)});
        tag->setObjectName(QStringLiteral("appFeatured"));
        top->addWidget(tag, 0, Qt::AlignVCenter);
    }
    top->addStretch(1);
    col->addLayout(top);
    auto* summary =
        ui::label(fmt::oneLine(json::str(app, QStringLiteral("summary")), 28), 12.5, 400, &C::ink2, 1);
    summary->setObjectName(QStringLiteral("appSummary"));
    col->addWidget(summary);
    auto* meta = ui::label(appRowMeta(app), 11.5, 400, &C::ink3, 1);
    meta->setObjectName(QStringLiteral("appMeta"));
    col->addWidget(meta);
    row->addLayout(col, 1);
    row->addSpacing(8);
    row->addWidget(new LineIcon(kChevron, {}, &C::ink3, 18, 2), 0, Qt::AlignVCenter);
    QPointer self(this);
    auto* card = new Brutal({.child = content,
                             .radius = 18,
                             .depth = 3,
                             .border = 2,
                             .padding = QMarginsF(10, 10, 10, 10),
                             .onTap = [self, app] {
                                 // The tap uses the record as it was when the card was built, so a
                                 // changed record needs a new card for its menu to offer the right
                                 // actions.
                                 if (self) self->_menu(app);
                             }});
    card->setObjectName(QStringLiteral("appRow"));
    return card;
}
