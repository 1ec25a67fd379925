/*
 * Builds the page of notification switches and stores each change at once. One row is made per
 * message type, then two for other reminders, and all of them go through addRow(), which ties a
 * switch to its preference key. A turned switch lands in change(), which saves the value, has
 * Notifier count the unread messages again and asks for a fresh list.
 */
#include "community/notify.h"

#include "community/notifier.h"
#include "core/api.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/theme.h"
#include "ui/page_scroll.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr QRgb kOtherHead = 0xFFFFC93C;

struct TypeRow {
    const char* type;
    const char* title;
    const char* subtitle;
};

// Each type is joined to the preference prefix and must be spelled as in Notifier::types(); for a
// name not listed there, Notifier::enabled() answers true without reading the switch. The rows
// appear in this order.
const TypeRow kTypeRows[] = {
    {"reply", "回复提醒", "有人回复了你的帖子或评论"},      {"like", "点赞提醒", "有人赞了你的帖子"},
    {"review", "审核结果", "你分享的项目审核通过或没通过"}, {"vip", "会员提醒", "会员快到期时提醒你"},
    {"system", "Brivane公告", "站长发布的重要公告"},        {"favup", "收藏更新", "收藏的应用发布了新版本"},
    {"fixed", "链接修复", "你反馈的失效链接修好了"},
};

}  // namespace

NotifySettingsPage::NotifySettingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("notifySettingsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new PageScroll(760);
    outer->addWidget(scroll);
    QVBoxLayout* column = scroll->column();
    column->addWidget(new TopBar({.title = QStringLiteral("通知设置"), .actions = {}, .back = true}));

    auto* hint =
        ui::label(QStringLiteral("关掉的消息不会出现在「消息」里，也不会显示红点。"), 13, 400, &C::ink2, 0);
    hint->setObjectName(QStringLiteral("notifyHint"));
    auto* hintBox = new QWidget;
    auto* hintLay = new QVBoxLayout(hintBox);
    hintLay->setContentsMargins(16, 0, 16, 10);
    hintLay->addWidget(hint);
    column->addWidget(hintBox);

    QList<QWidget*> types;
    for (const TypeRow& r : kTypeRows)
        types << addRow(prefkeys::notifyTypePrefix + QLatin1String(r.type), QString::fromUtf8(r.title),
                        QString::fromUtf8(r.subtitle));
    column->addWidget(new MenuBox(types));
    column->addWidget(
        new SecHead({.title = QStringLiteral("其他提醒"), .color = ColorRef::rgba(kOtherHead)}));
    // These keys stand alone instead of being joined from the prefix and a type, so they have no
    // part in the unread count.
    column->addWidget(new MenuBox({addRow(prefkeys::notifyUpdate, QStringLiteral("新版本提醒"),
                                          QStringLiteral("有新版本时弹窗提示更新")),
                                   addRow(prefkeys::catTalks, QStringLiteral("Brivane子说话"),
                                          QStringLiteral("悬浮小猫偶尔冒泡打招呼"))}));
    column->addSpacing(60);
    column->addStretch(1);
}

// The key serves as preference name, object name and index into _rows, so it must be unique on the
// page. The caller places the returned row.
SwitchRow* NotifySettingsPage::addRow(const QString& key, QString title, QString subtitle) {
    // A switch never touched counts as on, the same default that Notifier::enabled() uses.
    const bool value = Api::I().prefs().getBool(key, true);
    auto* row =
        new SwitchRow(std::move(title), std::move(subtitle), value, [this, key](bool v) { change(key, v); });
    row->setObjectName(key);
    _rows.insert(key, row);
    return row;
}

void NotifySettingsPage::change(const QString& key, bool value) {
    // Saved before the recount, which reads the preferences to decide which types count.
    Api::I().prefs().setBool(key, value);
    // The badge follows at once, also when the refresh that confirms it cannot reach the backend.
    Notifier::_recount();
    // Forced, because a second switch turned within 45 seconds would otherwise send no request.
    // The task is not awaited, so the switch does not wait for the backend.
    Notifier::refresh(true);
    // The row shows what the preferences now hold, not the value passed in; a key without a row
    // gives null and is skipped.
    if (SwitchRow* r = _rows.value(key)) r->setValue(Api::I().prefs().getBool(key, true));
}

void NotifySettingsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}
