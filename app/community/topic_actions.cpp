/*
 * Runs the menu of a topic and whatever follows from the choice made there. Each sheet closes with
 * a value that tells its coroutine what to do: a row index for the menu, a bool for editing and
 * deleting, a string for a report. The coroutine then sends the request, shows the outcome and
 * calls the matching callback on success. The opening widget is held weakly throughout, since it
 * may disappear during any wait.
 */
#include "community/topic_actions.h"

#include "community/topic_feed_state.h"
#include "community/topic_logic.h"
#include "core/api.h"
#include "core/json.h"
#include "core/request_failure.h"
#include "core/theme.h"
#include "ui/card_parts.h"
#include "ui/fields.h"
#include "ui/icons.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr QRgb kDanger = 0xFFFF6B5B;
constexpr QRgb kSave = 0xFF0B6BD8;

using topic::Action;

// Installs the column as the layout of the box and puts the title in it, so callers only append
// their own rows below.
QVBoxLayout* sheetColumn(QWidget* box, const QString& title) {
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(4, 4, 4, 4);
    col->setSpacing(0);
    auto* head = ui::label(title, 19, 900, &C::ink, 1);
    head->setObjectName(QStringLiteral("sheetTitle"));
    col->addWidget(head);
    col->addSpacing(14);
    return col;
}

PillBtn* mainButton(const QString& label, QRgb fill, std::function<void()> onTap) {
    // The text colour is derived from the fill, so a new fill needs no separate choice of ink.
    return new PillBtn({.label = label,
                        .color = ColorRef::rgba(fill),
                        .textColor = C::fgOn(QColor::fromRgba(fill)),
                        .onTap = std::move(onTap),
                        .height = 46});
}

// The edit form; closes with true once the topic was saved.
class EditSheet : public QWidget {
public:
    EditSheet(QJsonObject t, QWidget* panel) : _t(std::move(t)), _panel(panel) {
        setObjectName(QStringLiteral("topicEditSheet"));
        QVBoxLayout* col = sheetColumn(this, QStringLiteral("编辑帖子"));
        // Decides twice: whether the board field is built below, and whether save sends a board at
        // all.
        _mod = topic::flag(_t, "can_mod");
        _title = new Field({.label = QStringLiteral("标题"), .text = json::str(_t, QStringLiteral("title"))});
        _title->setObjectName(QStringLiteral("editTitle"));
        _content = new Field({.label = QStringLiteral("正文"),
                              .text = json::str(_t, QStringLiteral("content")),
                              .minLines = 5,
                              .maxLines = 12});
        _content->setObjectName(QStringLiteral("editContent"));
        _images = new Field({.label = QStringLiteral("图片链接（每行一张）"),
                             .text = topic::imageField(_t),
                             .minLines = 2,
                             .maxLines = 6});
        _images->setObjectName(QStringLiteral("editImages"));
        for (Field* f : {_title, _content, _images}) {
            col->addWidget(f);
            col->addSpacing(10);
        }
        if (_mod) {
            QString board = json::str(_t, QStringLiteral("board"));
            // A topic without a board is shown as chat, and saving then sends chat unless the
            // moderator types something else.
            if (board.isEmpty()) board = QStringLiteral("chat");
            _board = new Field({.label = QStringLiteral("板块标识"),
                                .text = board,
                                .hint = QStringLiteral("chat / project / help / notice / experience")});
            _board->setObjectName(QStringLiteral("editBoard"));
            col->addWidget(_board);
            col->addSpacing(10);
        }
        col->addSpacing(4);
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle.
        _save = mainButton(QStringLiteral("保存修改"), kSave, [this] { save(); });
        _save->setObjectName(QStringLiteral("editSave"));
        col->addWidget(_save);
    }

private:
    QCoro::Task<> save() {
        // A second tap while a request is running does nothing, so one edit is not posted twice.
        if (_busy) co_return;
        // Surrounding spaces do not count, so a title of one letter between two blanks has length
        // 1 and is refused.
        if (_title->text().trimmed().size() < 2) {
            toast(this, QStringLiteral("标题至少 2 个字"));
            co_return;
        }
        const std::optional<qint64> id = topics::idOf(_t);
        // Leaves before the busy flag and the label are changed, so the button does not get stuck
        // in its saving state.
        if (!id) co_return;
        QPointer<EditSheet> self(this);
        _busy = true;
        _save->setLabel(QStringLiteral("保存中…"));
        // The board is read only for moderators. For others the field does not exist and its
        // pointer is null, so the condition must stay in front of the access.
        const QJsonObject body =
            topic::editBody(_title->text(), _content->text(), _images->text(),
                            _mod ? std::optional<QString>(_board->text()) : std::nullopt);
        // Awaited apart.
        QCoro::Task<std::optional<QString>> request =
            failureOf(Api::I().post(QStringLiteral("/topics/%1").arg(*id), body));
        const std::optional<QString> failure = co_await std::move(request);
        // The sheet can be closed while the request runs, and then its members and buttons must
        // not be touched.
        if (!self) co_return;
        // Reset before the failure is looked at, so that after an error the form stays open with
        // its text and can be sent again.
        _busy = false;
        _save->setLabel(QStringLiteral("保存修改"));
        if (failure) {
            toast(this, *failure);
            co_return;
        }
        // The value true is what makes runEdit announce the change and call its callback.
        closeSheet(_panel, true);
    }

    QJsonObject _t;
    QPointer<QWidget> _panel;
    bool _mod = false;
    bool _busy = false;
    Field* _title = nullptr;
    Field* _content = nullptr;
    Field* _images = nullptr;
    Field* _board = nullptr;
    PillBtn* _save = nullptr;
};

// The report form; closes with the reason text.
class ReportSheet : public QWidget {
public:
    explicit ReportSheet(QWidget* panel) : _panel(panel) {
        setObjectName(QStringLiteral("topicReportSheet"));
        QVBoxLayout* col = sheetColumn(this, QStringLiteral("举报这条帖子"));
        auto* chips = new QWidget;
        auto* flow = new cardparts::FlowLayout(0, 0, false, chips);
        for (const QString& reason : topic::reportReasons()) {
            // The reason is captured by value, because the loop variable is a reference that is
            // gone by the time a chip is tapped.
            auto* chip = new PickChip({.label = reason, .onTap = [this, reason] { pick(reason); }});
            chip->setObjectName(QStringLiteral("reportReason"));
            _chips.append(chip);
            flow->addWidget(chip);
        }
        col->addWidget(chips);
        col->addSpacing(8);
        _note = new Field({.hint = QStringLiteral("补充说明（选填）"),
                           .minLines = 2,
                           .maxLines = 4,
                           .maxLength = topic::kReportNoteMax});
        _note->setObjectName(QStringLiteral("reportNote"));
        col->addWidget(_note);
        col->addSpacing(14);
        auto* send = mainButton(QStringLiteral("提交举报"), kDanger, [this] { submit(); });
        send->setObjectName(QStringLiteral("reportSubmit"));
        col->addWidget(send);
    }

private:
    void pick(const QString& reason) {
        _reason = reason;
        // Goes through all chips, so choosing one also clears the previous choice. Chips are
        // matched by their label text, which therefore has to be the reason itself.
        for (PickChip* chip : _chips) chip->setSelected(chip->labelWidget()->text() == reason);
    }
    void submit() {
        if (_reason.isEmpty()) {
            toast(this, QStringLiteral("先选一个举报原因"));
            return;
        }
        // Closes with a string, which is how runReport tells a submitted report from a sheet that
        // was merely dismissed.
        closeSheet(_panel, topic::reportText(_reason, _note->text()));
    }

    QPointer<QWidget> _panel;
    QList<PickChip*> _chips;
    QString _reason;
    Field* _note = nullptr;
};

// Builds one tappable row per action. A tap closes the sheet with the row's index, not the action,
// so whoever opens it must look the index up in the same list.
QWidget* actionsSheet(const QList<topic::ActionRow>& rows, QWidget* panel) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("topicActionsSheet"));
    QVBoxLayout* col = sheetColumn(box, QStringLiteral("更多操作"));
    // Turns null when the panel is destroyed, so a tap handled after that does nothing.
    QPointer<QWidget> inside(panel);
    for (int i = 0; i < rows.size(); ++i) {
        const topic::ActionRow& r = rows.at(i);
        const bool danger = r.action == Action::Delete;
        auto* inner = new QWidget;
        auto* line = new QHBoxLayout(inner);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(new Gi(r.glyph, std::nullopt, 26), 0, Qt::AlignVCenter);
        auto* label = ui::label(r.label, 15.5, 800,
                                danger ? ColorRef::computed([] {
                                    return C::luminance(C::paper) > 0.4 ? QColor::fromRgba(0xFFD63A2A)
                                                                        : QColor::fromRgba(kDanger);
                                })
                                       : ColorRef(&C::ink),
                                1);
        line->addWidget(label, 1, Qt::AlignVCenter);
        auto* row = new Brutal({.child = inner,
                                .color = ColorRef(QColor(Qt::transparent)),
                                .radius = 12,
                                .depth = 0,
                                .border = 0,
                                .padding = QMarginsF(8, 10, 8, 10),
                                .onTap = [inside, i] {
                                    if (inside) closeSheet(inside, i);
                                }});
        row->setObjectName(QStringLiteral("topicAction"));
        col->addWidget(row);
    }
    return box;
}

// Asks before deleting and closes with true only from the delete button. The cancel button gives
// false, and an empty result also reads as false in runDelete.
QWidget* deleteDialog(QWidget* panel) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("topicDeleteDialog"));
    QVBoxLayout* col = sheetColumn(box, QStringLiteral("删除这条帖子？"));
    auto* text = ui::label(QStringLiteral("删除后无法恢复，回复和点赞也会一起消失。"), 14, 500, &C::ink2, 0);
    col->addWidget(text);
    col->addSpacing(18);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    QPointer<QWidget> inside(panel);
    auto* cancel = new PillBtn({.label = QStringLiteral("取消"),
                                .color = &C::bg,
                                .textColor = &C::ink2,
                                .onTap =
                                    [inside] {
                                        if (inside) closeSheet(inside, false);
                                    },
                                .height = 42});
    cancel->setDepth(0);
    cancel->setObjectName(QStringLiteral("deleteCancel"));
    auto* del = new PillBtn({.label = QStringLiteral("删除"),
                             .color = ColorRef::rgba(kDanger),
                             .textColor = ColorRef::rgba(0xFF15171C),
                             .onTap =
                                 [inside] {
                                     if (inside) closeSheet(inside, true);
                                 },
                             .height = 42});
    del->setObjectName(QStringLiteral("deleteConfirm"));
    row->addWidget(cancel);
    row->addWidget(del);
    col->addLayout(row);
    return box;
}

// The pointer, the topic and the callback are taken by value, so they live in the coroutine and
// outlast the caller, which does not wait.
QCoro::Task<> runEdit(QPointer<QWidget> context, QJsonObject t, std::function<void()> onChanged) {
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(context, [t](QWidget* panel) { return new EditSheet(t, panel); });
    const QVariant saved = co_await std::move(sheet);
    if (!saved.toBool()) co_return;
    if (context) toast(context, QStringLiteral("帖子已更新"));
    // Runs even when the opening widget has gone, since the topic has been saved either way. Only
    // the toast needs the widget.
    if (onChanged) onChanged();
}

// Pinning and digest share one address, and the body built from the topic and the action tells
// them apart. There is no question beforehand, and the callback runs only after the request
// succeeded.
QCoro::Task<> runMark(QPointer<QWidget> context, QJsonObject t, Action action,
                      std::function<void()> onChanged) {
    const std::optional<qint64> id = topics::idOf(t);
    if (!id) co_return;
    // Awaited apart.
    QCoro::Task<std::optional<QString>> request =
        failureOf(Api::I().post(QStringLiteral("/topics/%1/mod").arg(*id), topic::modBody(t, action)));
    const std::optional<QString> failure = co_await std::move(request);
    if (failure) {
        if (context) toast(context, *failure);
        co_return;
    }
    if (context) toast(context, QStringLiteral("已更新"));
    if (onChanged) onChanged();
}

QCoro::Task<> runDelete(QPointer<QWidget> context, QJsonObject t, std::function<void()> onRemoved) {
    const std::optional<qint64> id = topics::idOf(t);
    // Checked before the dialog opens, so nobody is asked to confirm a deletion that could not be
    // sent.
    if (!id || !context) co_return;
    // Awaited apart.
    QCoro::Task<QVariant> dialog =
        showSheet(context, [](QWidget* panel) { return deleteDialog(panel); }, {.compact = true});
    const QVariant yes = co_await std::move(dialog);
    // Anything but a clear yes ends here, before a request is made.
    if (!yes.toBool()) co_return;
    // Awaited apart.
    QCoro::Task<std::optional<QString>> request =
        failureOf(Api::I().del(QStringLiteral("/topics/%1").arg(*id)));
    const std::optional<QString> failure = co_await std::move(request);
    if (failure) {
        if (context) toast(context, *failure);
        co_return;
    }
    if (context) toast(context, QStringLiteral("已删除"));
    // Called only once the request went through, so a failed deletion does not make the caller
    // drop the topic.
    if (onRemoved) onRemoved();
}

QCoro::Task<> runReport(QPointer<QWidget> context, QJsonObject t) {
    const std::optional<qint64> id = topics::idOf(t);
    if (!id || !context) co_return;
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(context, [](QWidget* panel) { return new ReportSheet(panel); });
    const QVariant reason = co_await std::move(sheet);
    // The type is tested instead of the text, because any other kind of value means that no report
    // was submitted.
    if (reason.typeId() != QMetaType::QString) co_return;
    // Awaited apart.
    QCoro::Task<std::optional<QString>> request =
        failureOf(Api::I().post(QStringLiteral("/topics/%1/report").arg(*id),
                                QJsonObject{{QStringLiteral("reason"), reason.toString()}}));
    const std::optional<QString> failure = co_await std::move(request);
    // Both outcomes are only a message, so without the widget there is nothing left to do.
    if (!context) co_return;
    toast(context, failure ? *failure : QStringLiteral("已收到举报，我们会尽快处理"));
}

QCoro::Task<> runMore(QPointer<QWidget> context, QJsonObject t, std::function<void()> onChanged,
                      std::function<void()> onRemoved) {
    // Computed once and copied into the sheet, so the index that comes back refers to the same
    // rows here.
    const QList<topic::ActionRow> rows = topic::actions(t);
    // Awaited apart.
    QCoro::Task<QVariant> sheet =
        showSheet(context, [rows](QWidget* panel) { return actionsSheet(rows, panel); });
    const QVariant picked = co_await std::move(sheet);
    bool ok = false;
    const int i = picked.toInt(&ok);
    // The ok flag matters because an empty result converts to 0, which would otherwise pick the
    // first row. The range test keeps the lookup below within the list.
    if (!ok || i < 0 || i >= rows.size() || !context) co_return;
    switch (rows.at(i).action) {
        case Action::Copy:
            QGuiApplication::clipboard()->setText(topic::copyText(t));
            toast(context, QStringLiteral("已复制"));
            break;
        case Action::Edit:
            // The follow-up coroutines are started and not awaited. They copy what they need, so
            // this one may end while their sheets or requests are still going on.
            runEdit(context, t, onChanged);
            break;
        case Action::Pin:
        case Action::Digest:
            runMark(context, t, rows.at(i).action, onChanged);
            break;
        case Action::Delete:
            runDelete(context, t, onRemoved);
            break;
        case Action::Report:
            runReport(context, t);
            break;
    }
}

}  // namespace

void topicMore(QWidget* context, QJsonObject topic, std::function<void()> onChanged,
               std::function<void()> onRemoved) {
    // Returns as soon as the menu coroutine first waits, so results reach the caller through the
    // two callbacks only.
    runMore(QPointer<QWidget>(context), std::move(topic), std::move(onChanged), std::move(onRemoved));
}
