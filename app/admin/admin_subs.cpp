/*
 * Lists submissions by status and sends the reviewer's decision on them. _load() fetches the list
 * for _status and drops answers that a newer load has overtaken. card() draws each record and, on
 * the pending tab, adds three buttons that lead to _act(). That method holds the row, asks for a
 * note when rejecting and leaves the request and its toast to settle().
 */
#include "admin/admin_subs.h"

#include "admin/admin_ask.h"
#include "admin/admin_tabs.h"
#include "catalog/cards.h"
#include "core/api.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/request_failure.h"
#include "core/theme.h"
#include "ui/card_parts.h"
#include "ui/routes.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace admin;

namespace {

// The first text of each pair is the status used in the request path. "pending" must stay equal to
// the initial _status in the header and to the comparison in card().
const QList<Tab> kTabs = {{QStringLiteral("pending"), QStringLiteral("待审核")},
                          {QStringLiteral("approved"), QStringLiteral("已通过")},
                          {QStringLiteral("rejected"), QStringLiteral("已驳回")}};

}  // namespace

AdminSubsPage::AdminSubsPage(QWidget* parent) : ListPage(QStringLiteral("投稿审核"), {}, parent) {
    setObjectName(QStringLiteral("adminSubsPage"));
    QPointer self(this);
    // The strip gets the address of _status, so the callback has nothing to pass on: _load() reads
    // the status itself.
    _tabs = addStatusTabs(kTabs, &_status, [self] {
        if (self) self->_load();
    });
    _load();
}

QCoro::Task<> AdminSubsPage::_load() {
    QPointer self(this);
    // Numbers this request against later ones. If "pending" is load 1 and a quick tap on
    // "approved" starts load 2, a late answer to load 1 is no longer current and cannot fill the
    // approved tab.
    const int load = _loads.next();
    // std::nullopt means that no list is there yet, which differs from a list without entries.
    setItems(std::nullopt);
    // Awaited apart.
    QCoro::Task<RequestOutcome> request = outcomeOf(Api::I().get(submissionsPath(_status), false));
    const RequestOutcome outcome = co_await std::move(request);
    if (!self || !_loads.isCurrent(load)) co_return;
    if (outcome.failure) {
        // An empty list ends the waiting state. It looks like a status without submissions, so the
        // toast has to tell the difference.
        setItems(QList<QJsonObject>());
        toast(this, *outcome.failure);
        co_return;
    }
    setItems(itemsOf(outcome.answer));
}

QCoro::Task<> AdminSubsPage::_act(QJsonObject submission, Review review, bool publish) {
    QPointer self(this);
    // The hold lives in the coroutine frame, so it covers the question and the request and is
    // released at whichever co_return ends the method. If it cannot be taken, nothing is asked or
    // sent.
    const RowHold hold(this, submission);
    if (!hold) co_return;
    QString note;
    if (review == Review::Reject) {
        // Awaited apart.
        QCoro::Task<std::optional<QString>> asked =
            ask(this, QStringLiteral("驳回原因（会告诉投稿人）"),
                {.hint = QStringLiteral("比如：不是开源项目 / 已经收录过")});
        const std::optional<QString> answer = co_await std::move(asked);
        // A missing answer cancels the rejection before anything is sent. A text that is present
        // goes on as the note, even an empty one.
        if (!self || !answer) co_return;
        note = *answer;
    }
    // Awaited apart.
    QCoro::Task<std::optional<QJsonObject>> settled =
        settle(submission, QStringLiteral("submissions"), reviewBody(review, note, publish),
               [review, publish](const QJsonObject&) { return reviewToast(review, publish); });
    const std::optional<QJsonObject> answer = co_await std::move(settled);
    if (!answer) co_return;
    // The catalog is synced just when a post came out of the approval: a draft has publish false,
    // and a post_id of 0 or none means there is nothing new to fetch. Only locals and the Api are
    // used here, so the page need not exist any more.
    if (publish && review == Review::Approve && json::integer(*answer, QStringLiteral("post_id")) > 0)
        Api::I().sync(true);
}

QWidget* AdminSubsPage::card(const QJsonObject& s, int index) {
    const auto str = [&](const char* key) { return json::str(s, QLatin1String(key)); };
    auto* content = new QWidget;
    QVBoxLayout* col = cardColumn(content);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* name = ui::label(str("name"), 17, 900, &C::ink, 2);
    name->setObjectName(QStringLiteral("subName"));
    top->addWidget(name, 1);
    auto* when = ui::label(fmt::ago(str("created_at")), 12, 400, &C::ink3, 1);
    top->addWidget(when, 0, Qt::AlignTop);
    col->addLayout(top);
    col->addSpacing(2);
    col->addWidget(ui::label(QStringLiteral("投稿人：") + str("user"), 12.5, 400, &C::ink2, 1));
    col->addSpacing(6);

    QPointer self(this);
    for (const char* key : {"repo_url", "homepage"}) {
        const QString url = str(key);
        // Skipping before the widget is made also skips the spacing, so a missing address leaves
        // no gap.
        if (url.isEmpty()) continue;
        col->addWidget(linkText(
            url,
            [self, url] {
                if (self) routes::openUrl(self, url);
            },
            key == QLatin1String("repo_url") ? "subRepo" : "subHomepage"));
        col->addSpacing(4);
    }
    const QStringList chips = submissionChips(s);
    if (!chips.isEmpty()) {
        auto* wrap = new QWidget;
        wrap->setObjectName(QStringLiteral("subChips"));
        auto* flow = new cardparts::FlowLayout(6, 6, true, wrap);
        flow->setContentsMargins(0, 2, 0, 4);
        for (const QString& chip : chips) flow->addWidget(new OsChip(chip));
        col->addWidget(wrap);
    }
    if (!str("description").isEmpty()) {
        col->addSpacing(4);
        auto* desc = ui::label(str("description"), 13.5, 400, &C::ink, 6, 1.6);
        desc->setObjectName(QStringLiteral("subDescription"));
        col->addWidget(desc);
    }
    if (!str("reason").isEmpty()) {
        col->addSpacing(8);
        auto* reason = ui::label(QStringLiteral("推荐理由：") + str("reason"), 13, 400, &C::ink, 0, 1.5);
        reason->setObjectName(QStringLiteral("subReason"));
        auto* box = new Brutal({.child = reason,
                                .color = &C::blueSoft,
                                .radius = 12,
                                .depth = 0,
                                .border = 0,
                                .padding = QMarginsF(10, 10, 10, 10)});
        col->addWidget(box);
    }
    if (!str("admin_note").isEmpty()) {
        col->addSpacing(6);
        auto* note = ui::label(QStringLiteral("备注：") + str("admin_note"), 12.5, 400, &C::ink3, 0);
        note->setObjectName(QStringLiteral("subNote"));
        col->addWidget(note);
    }
    // The tab decides, not the record.
    if (_status == QLatin1String("pending")) {
        col->addSpacing(12);
        // This helper is called at once and may capture by reference. The tap handler inside
        // outlives card(), so it copies the record and the decision and reaches the page through
        // the QPointer.
        const auto button = [&](const QString& label, ColorRef fill, ColorRef text, Review review,
                                bool publish) {
            return new PillBtn({.label = label,
                                .color = fill,
                                .textColor = text,
                                .onTap =
                                    [self, s, review, publish] {
                                        if (self) self->_act(s, review, publish);
                                    },
                                .height = 38});
        };
        // The two approvals differ in the last argument: true publishes, false keeps a draft.
        // Rejection passes false as well, which keeps it out of the catalog sync in _act().
        col->addWidget(
            buttonRow({button(QStringLiteral("通过并上架"), QColor::fromRgba(kPublish),
                              ColorRef::rgba(ConsolePage::kOnAccent), Review::Approve, true),
                       button(QStringLiteral("存草稿"), &C::paper, &C::ink, Review::Approve, false),
                       button(QStringLiteral("驳回"), QColor::fromRgba(kReject),
                              ColorRef::rgba(ConsolePage::kOnAccent), Review::Reject, false)}));
    }
    auto* card = listCard(content, 14, "subCard");
    return new FadeSlide(index, card);
}
