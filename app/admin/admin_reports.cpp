/*
 * Lists reported posts as cards and sends the chosen action, delete or ignore, to the server. The
 * constructor starts _load(), which fills the list through setItems(), and the base class then
 * calls card() for each record it shows. A button runs _act(), which holds the row and leaves the
 * request, the toast and the removal of the card to settle().
 */
#include "admin/admin_reports.h"

#include "admin/admin_review.h"
#include "core/api.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/request_failure.h"
#include "core/theme.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace admin;

AdminReportsPage::AdminReportsPage(QWidget* parent) : ListPage(QStringLiteral("举报处理"), {}, parent) {
    setObjectName(QStringLiteral("adminReportsPage"));
    // Loading starts here and not in the base constructor because setItems() leads to virtual
    // calls, which reach this class only once its own constructor body runs.
    _load();
}

QCoro::Task<> AdminReportsPage::_load() {
    QPointer self(this);
    const int load = _loads.next();
    setItems(std::nullopt);
    // Awaited apart.
    QCoro::Task<RequestOutcome> request = outcomeOf(Api::I().get(QStringLiteral("/admin/reports"), false));
    const RequestOutcome outcome = co_await std::move(request);
    // The page is tested before its member _loads is touched; an answer that a newer load has
    // overtaken is dropped.
    if (!self || !_loads.isCurrent(load)) co_return;
    // Reopening the screen tries again.
    if (outcome.failure || !outcome.answer.isObject())
        _error = outcome.failure.value_or(QStringLiteral("加载失败，请稍后再试"));
    // With an error the list is empty, not absent, so buildList() takes its text from emptyText()
    // and the ring goes away.
    setItems(_error ? QList<QJsonObject>() : itemsOf(outcome.answer));
}

QCoro::Task<> AdminReportsPage::_act(QJsonObject report, bool remove) {
    // The hold must be a named local: it lives in the coroutine frame until the awaited work is
    // done, while a temporary would free the row at once.
    const RowHold hold(this, report);
    // A second tap on either button while the first action runs ends here, without another
    // request.
    if (!hold) co_return;
    const QJsonObject body{{"action", remove ? QStringLiteral("delete") : QStringLiteral("ignore")}};
    const QString done = remove ? QStringLiteral("帖子已删除") : QStringLiteral("已忽略");
    // Awaited apart.
    QCoro::Task<std::optional<QJsonObject>> settled =
        settle(report, QStringLiteral("reports"), body, [done](const QJsonObject&) { return done; });
    // The answer is not needed: on success settle() has toasted `done` and dropped the card, and
    // on failure the card stays.
    co_await std::move(settled);
}

QWidget* AdminReportsPage::card(const QJsonObject& r, int) {
    auto* content = new QWidget;
    QVBoxLayout* col = cardColumn(content);
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    auto* tag = new Tag(
        {.text = reportTag(r), .bg = QColor::fromRgba(kCoral), .fg = ColorRef::rgba(ConsolePage::kOnAccent)});
    tag->setObjectName(QStringLiteral("reportTag"));
    top->addWidget(tag, 0, Qt::AlignVCenter);
    top->addSpacing(8);
    auto* author = ui::label(reportAuthor(r), 12.5, 400, &C::ink2, 1);
    author->setObjectName(QStringLiteral("reportAuthor"));
    // The author label takes the spare width, which pushes the date to the right edge.
    top->addWidget(author, 1, Qt::AlignVCenter);
    top->addWidget(ui::label(fmt::ago(json::str(r, QStringLiteral("date"))), 12, 400, &C::ink3, 1), 0,
                   Qt::AlignVCenter);
    col->addLayout(top);
    col->addSpacing(6);
    auto* title = ui::label(json::text(r.value(QStringLiteral("title"))), 15.5, 900, &C::ink, 2);
    title->setObjectName(QStringLiteral("reportTitle"));
    col->addWidget(title);
    col->addSpacing(4);
    auto* text = ui::label(json::text(r.value(QStringLiteral("content"))), 13.5, 400, &C::ink2, 5, 1.6);
    text->setObjectName(QStringLiteral("reportContent"));
    col->addWidget(text);
    col->addSpacing(10);
    // The tap handlers copy both `self` and `r`. The reference `r` points into _items, where a
    // removal can shift or drop the record while a handler still exists.
    QPointer self(this);
    auto* remove = new PillBtn({.label = QStringLiteral("删除帖子"),
                                .color = QColor::fromRgba(kCoral),
                                .textColor = ColorRef::rgba(ConsolePage::kOnAccent),
                                .onTap =
                                    [self, r] {
                                        if (self) self->_act(r, true);
                                    },
                                .height = 38});
    auto* ignore = new PillBtn({.label = QStringLiteral("没问题，忽略"),
                                .color = &C::paper,
                                .textColor = &C::ink,
                                .onTap =
                                    [self, r] {
                                        if (self) self->_act(r, false);
                                    },
                                .height = 38});
    // Both buttons send the same record, so they share one hold by its id.
    col->addWidget(buttonRow({remove, ignore}));
    return listCard(content, 14, "reportCard");
}
