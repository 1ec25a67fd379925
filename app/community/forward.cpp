/*
 * Forwards a shared item as a community post: forwardToCommunity() waits for sign-in and shows a
 * ForwardSheet, whose send() checks the sentence, posts it and closes the sheet or shows the
 * failure. The texts and the request body come from the forward namespace. Sheet and opener can
 * both vanish during an await, so they are held in QPointers and tested afterwards.
 */
#include "community/forward.h"

#include "account/auth.h"
#include "community/forward_logic.h"
#include "core/api.h"
#include "core/request_failure.h"
#include "core/theme.h"
#include "ui/elided_label.h"
#include "ui/fields.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QVBoxLayout>

namespace {
constexpr QRgb kSend = C::kTeal;
}

QCoro::Task<> forwardToCommunity(QWidget* context, ShareData data) {
    // data lives in the coroutine's frame, but the widget behind context does not; the QPointer
    // turns null if it is deleted during sign-in.
    QPointer<QWidget> opener(context);
    // Awaited apart.
    QCoro::Task<bool> login = requireLogin(context);
    const bool signedIn = co_await std::move(login);
    if (!signedIn || !opener) co_return;
    QCoro::Task<QVariant> shown =
        showSheet(opener, [data, opener](QWidget*) { return new ForwardSheet(data, opener); });
    co_await std::move(shown);
}

ForwardSheet::ForwardSheet(ShareData data, QWidget* opener, QWidget* parent)
    : QWidget(parent), _data(std::move(data)), _opener(opener) {
    setObjectName(QStringLiteral("forwardSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ui::label(QStringLiteral("转发到社区"), 19, 900, &C::ink, 1));
    column->addSpacing(4);
    auto* lead = ui::label(forward::lead(_data), 13, 400, &C::ink2, 0);
    lead->setObjectName(QStringLiteral("forwardLead"));
    column->addWidget(lead);
    column->addSpacing(12);

    auto* preview = new QWidget;
    auto* previewColumn = new QVBoxLayout(preview);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(4);
    previewColumn->addWidget(ui::label(_data.title, 14.5, 900, &C::ink, 1));
    if (!_data.text.isEmpty()) previewColumn->addWidget(ui::label(_data.text, 12, 400, &C::ink2, 2, 1.4));
    column->addWidget(new Brutal({.child = preview,
                                  .color = &C::blueSoft,
                                  .radius = 14,
                                  .depth = 0,
                                  .border = 2,
                                  .padding = QMarginsF(10, 10, 10, 10),
                                  .reserve = 0}));
    column->addSpacing(12);
    _field = new Field({.hint = forward::hint(_data), .minLines = 3, .maxLines = 6, .maxLength = 1000});
    column->addWidget(_field);
    column->addSpacing(14);
    _button = new PillBtn({.label = QStringLiteral("转发"),
                           .color = ColorRef::rgba(kSend),
                           .textColor = QColor(Qt::white),
                           .onTap = [this] { send(); },
                           .height = 48});
    _button->setObjectName(QStringLiteral("forwardButton"));
    column->addWidget(_button);
}

void ForwardSheet::paintEvent(QPaintEvent*) {}

// Keeps the flag, the button's text and its enabled state in step; send() tests the flag as well,
// so a second call during a post does nothing.
void ForwardSheet::setPosting(bool posting) {
    _posting = posting;
    _button->setLabel(posting ? QStringLiteral("发布中…") : QStringLiteral("转发"));
    _button->setEnabled(!posting);
}

QCoro::Task<> ForwardSheet::send() {
    if (_posting) co_return;
    QPointer<ForwardSheet> self(this);
    // Copied to a local because _opener is gone if the sheet is destroyed while the post is
    // awaited.
    const QPointer<QWidget> opener = _opener;
    const std::optional<QString> sentence = forward::sentence(_field->text());
    // Checked before setPosting(true), so this early return leaves the button ready for another
    // try.
    if (!sentence) {
        toast(this, QStringLiteral("写一句你的看法吧"));
        co_return;
    }
    setPosting(true);
    // Awaited apart.
    QCoro::Task<QJsonValue> post = Api::I().post(QStringLiteral("/topics"), forward::body(_data, *sentence));
    QCoro::Task<std::optional<QString>> outcome = failureOf(std::move(post));
    const std::optional<QString> failure = co_await std::move(outcome);
    // The post exists even if the sheet was closed meanwhile, so only closeSheet() depends on
    // self; the toast needs the opener, and pulse goes up by one regardless.
    if (!failure) {
        if (self) closeSheet(this);
        if (opener) toast(opener, QStringLiteral("已转发到社区"));
        Api::I().pulse.set(Api::I().pulse.value() + 1);
        co_return;
    }
    if (!self) co_return;
    // The button comes back and the field keeps its text, so the same sentence can be sent again.
    setPosting(false);
    toast(this, *failure);
}
