/*
 * Edits one app's record: _load fetches it, build lays out the form, and _save checks, posts and
 * synchronises it before closing the editor. The state is split: texts live in the Field widgets,
 * while the pinned switch and the chosen terms live in _state; form() joins the two. _loaded keeps
 * the form as it arrived, and dirty() compares against it so that allowPop can ask before changes
 * are lost. Until _data is set, only a progress ring is shown and saving does nothing.
 */
#include "admin/admin_app_edit.h"

#include "admin/admin_confirm.h"
#include "admin/admin_page.h"
#include "core/api.h"
#include "core/json.h"
#include "core/request_failure.h"
#include "core/theme.h"
#include "ui/card_parts.h"
#include "ui/fields.h"
#include "ui/page_scroll.h"
#include "ui/small_controls.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QVBoxLayout>

using namespace admin;

namespace {

// One row of the form's text fields. `member` points at the AppForm string behind the field, so
// one loop can fill the widgets and another can read them back. `name` is the part after "edit_"
// in the widget's object name, by which field() finds it, so it must be unique.
struct TextField {
    const char* name;
    QString label;
    QString hint;
    int minLines;
    int maxLines;
    QString AppForm::*member;
};

// The fields are split in two lists because the pinned switch is placed between them.
QList<TextField> firstFields() {
    return {{"title", QStringLiteral("应用名称"), {}, 1, 1, &AppForm::title},
            {"slug", QStringLiteral("链接别名 Slug"), {}, 1, 1, &AppForm::slug},
            {"summary", QStringLiteral("一句话简介"), {}, 2, 4, &AppForm::summary}};
}

// Adding a row here is enough to have a text shown, read back and compared, provided that its
// AppForm member takes part in formOf and the comparison; sending it is up to saveBody.
QList<TextField> otherFields() {
    return {{"content", QStringLiteral("完整介绍（支持 HTML）"), {}, 8, 18, &AppForm::content},
            {"usageNotice",
             QStringLiteral("使用须知（留空不显示，支持 HTML）"),
             {},
             4,
             10,
             &AppForm::usageNotice},
            {"usageNoticeButton", QStringLiteral("须知按钮文字"), QStringLiteral("留空默认：查看相关内容"), 1,
             1, &AppForm::usageNoticeButton},
            {"usageNoticeUrl", QStringLiteral("须知按钮跳转链接"),
             QStringLiteral("https://...；留空则不显示按钮"), 1, 1, &AppForm::usageNoticeUrl},
            {"icon", QStringLiteral("图标图片 URL"), {}, 1, 1, &AppForm::icon},
            {"shots", QStringLiteral("展示截图 URL（每行一张）"), {}, 3, 8, &AppForm::shots},
            {"repo", QStringLiteral("GitHub / Gitee 仓库"),
             QStringLiteral("GitHub 作者/仓库 或完整 Gitee 地址"), 1, 1, &AppForm::repo},
            {"projectUrls", QStringLiteral("项目地址（每行一个）"), {}, 2, 5, &AppForm::projectUrls},
            {"links", QStringLiteral("下载来源（每行：类型|名称|URL|提取码）"),
             QStringLiteral("official|官网下载|https://...|\nquark|夸克网盘|https://...|8d3k"), 5, 12,
             &AppForm::links}};
}

QList<TextField> allFields() {
    return firstFields() + otherFields();
}

}  // namespace

// The first build() runs without data and puts up the ring; _load() builds again once the record
// is there.
AdminAppEditPage::AdminAppEditPage(qint64 id, QWidget* parent) : QWidget(parent), _id(id) {
    setObjectName(QStringLiteral("adminAppEditPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new PageScroll(ConsolePage::kMaxWidth);
    _scroll->setObjectName(QStringLiteral("appEditScroll"));
    outer->addWidget(_scroll);
    build();
    _load();
}

void AdminAppEditPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

QCoro::Task<> AdminAppEditPage::_load() {
    // The page can be closed while the request runs; the pointer is tested after the await, before
    // any member is touched.
    QPointer self(this);
    // Awaited apart.
    QCoro::Task<RequestOutcome> request =
        outcomeOf(Api::I().get(QStringLiteral("/admin/apps/%1/edit").arg(_id), false));
    const RequestOutcome outcome = co_await std::move(request);
    if (!self) co_return;
    // An answer that is no object counts as a failure too and gets the general text. _data stays
    // empty, so dirty() is false and leaving needs no question.
    if (outcome.failure || !outcome.answer.isObject()) {
        // The ring stays; the user goes back.
        toast(this, outcome.failure.value_or(QStringLiteral("加载失败，请稍后再试")));
        co_return;
    }
    // build() reads all three, so they are set first. _loaded remains the baseline for comparison,
    // while _state follows the switch and the chips.
    _data = outcome.answer.toObject();
    _loaded = formOf(*_data);
    _state = _loaded;
    build();
}

Field* AdminAppEditPage::field(const char* name) const {
    // Looks the widget up by object name, among nested children too; the result is null while only
    // the ring is shown.
    return findChild<Field*>(QLatin1String("edit_") + QLatin1String(name));
}

AppForm AdminAppEditPage::form() const {
    // Starts from _state for the pinned flag and the chosen terms, then lays the current texts
    // over it. `f.*t.member` reads as `f.*(t.member)`: for the "title" row it assigns f.title. A
    // field that is not found keeps the text from _state.
    AppForm f = _state;
    for (const TextField& t : allFields())
        if (const Field* w = field(t.name)) f.*t.member = w->text();
    return f;
}

bool AdminAppEditPage::dirty() const {
    // The comparison is by value, so typing a letter and deleting it again leaves the form clean.
    // _saved switches the question off after a successful save, when the form still differs from
    // _loaded.
    return _data && !_saved && !(form() == _loaded);
}

void AdminAppEditPage::build() {
    QVBoxLayout* column = _scroll->column();
    // The layout is emptied first, and the pointers are reset so that none refers to a widget of
    // the previous build. setSaving relies on this when it tests _saveBtn.
    ui::clearLayout(column);
    _terms = nullptr;
    _pinnedRow = nullptr;
    _saveBtn = nullptr;
    if (!_data) {
        auto* ring = progressRing();
        column->addStretch(1);
        column->addWidget(ring);
        column->addStretch(1);
        // The ring stays centred in the view.
        _scroll->widget()->setMinimumHeight(0);
        return;
    }
    column->addWidget(new TopBar({.title = QStringLiteral("编辑应用"), .actions = {}, .back = true}));
    auto* form = new QWidget;
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(ConsolePage::kSide, 4, ConsolePage::kSide, 40);
    col->setSpacing(12);
    // The text is taken from _loaded, so running build() again would throw away what was typed.
    // Chips therefore rebuild only the terms section.
    const auto addField = [&](const TextField& t) {
        auto* f = new Field({.label = t.label,
                             .text = _loaded.*t.member,
                             .hint = t.hint,
                             .minLines = t.minLines,
                             .maxLines = t.maxLines});
        f->setObjectName(QLatin1String("edit_") + QLatin1String(t.name));
        col->addWidget(f);
    };
    for (const TextField& t : firstFields()) addField(t);

    QPointer self(this);
    // The callback changes both the state and the row: form() reads the flag from _state and never
    // asks the switch.
    _pinnedRow = new SwitchRow(QStringLiteral("置顶应用"), QStringLiteral("在网站和 APP 应用列表优先显示"),
                               _state.pinned, [self](bool on) {
                                   if (!self) return;
                                   self->_state.pinned = on;
                                   self->_pinnedRow->setValue(on);
                               });
    _pinnedRow->setObjectName(QStringLiteral("editPinned"));
    _pinnedRow->toonSwitch()->setOnColor(kSave);
    col->addWidget(new Brutal({.child = _pinnedRow, .radius = 18, .depth = 0, .border = 2}));
    for (const TextField& t : otherFields()) addField(t);

    // The terms get a container of their own, so buildTerms can clear and refill it while the text
    // fields, with their content and cursor, stay untouched.
    auto* terms = new QWidget;
    _terms = new QVBoxLayout(terms);
    _terms->setContentsMargins(0, 0, 0, 0);
    _terms->setSpacing(0);
    col->addWidget(terms);
    buildTerms();

    _saveBtn = new PillBtn({.label = QStringLiteral("保存全部内容"),
                            .color = QColor::fromRgba(kSave),
                            .textColor = QColor(Qt::white),
                            .onTap =
                                [self] {
                                    if (self) self->_save();
                                },
                            .height = 50});
    _saveBtn->setObjectName(QStringLiteral("editSave"));
    col->addWidget(_saveBtn);
    column->addWidget(form);
    column->addStretch(1);
    // Gives a newly built button the label that fits the current saving state.
    setSaving(_saving);
}

// Runs again after each chip press. The whole section is rebuilt because a choice can do more than
// recolour its chip: showsAiBlock looks at _state, so the topic block may come or go. It needs
// _data and _terms, which build() ensures.
void AdminAppEditPage::buildTerms() {
    ui::clearLayout(_terms);
    const QJsonObject& r = *_data;
    if (hasSpecials(r))
        terms(_terms, QStringLiteral("归属专题（选填）"), json::arr(r, QStringLiteral("special_options")),
              _state.specialIds);
    if (showsAiBlock(r, _state)) {
        _terms->addWidget(ui::label(QStringLiteral("人工智能专题子分类（可多选）"), 14, 900, &C::ink, 1));
        _terms->addSpacing(7);
        auto* wrap = new QWidget;
        wrap->setObjectName(QStringLiteral("editAiChips"));
        auto* flow = new cardparts::FlowLayout(6, 6, false, wrap);
        flow->setContentsMargins(0, 0, 0, 0);
        QPointer self(this);
        // Topics are kept by name, unlike the other terms, which are kept by id; this is why the
        // block does not go through terms().
        for (const QString& name : aiChoices(r)) {
            flow->addWidget(new PickChip({.label = name,
                                          .selected = _state.aiTopics.contains(name),
                                          .onTap =
                                              [self, name] {
                                                  if (!self) return;
                                                  toggle(self->_state.aiTopics, name);
                                                  self->buildTerms();
                                              },
                                          .color = C::blue()}));
        }
        _terms->addWidget(wrap);
        _terms->addSpacing(14);
    }
    terms(_terms, categoryHeading(r), json::arr(r, QStringLiteral("categories")), _state.categoryIds);
    terms(_terms, QStringLiteral("支持系统"), json::arr(r, QStringLiteral("os_options")), _state.osIds);
}

// Adds a heading and one chip for each option, with the chosen ids held in `set`. The chips keep
// the address of `set` beyond this call, so it must be a member of the page, as the lists in
// _state are; a local list would leave them a dangling pointer.
void AdminAppEditPage::terms(QVBoxLayout* into, const QString& heading, const QJsonArray& options,
                             QList<qint64>& set) {
    into->addWidget(ui::label(heading, 14, 900, &C::ink, 1));
    into->addSpacing(7);
    auto* wrap = new QWidget;
    wrap->setObjectName(QStringLiteral("editTerms"));
    auto* flow = new cardparts::FlowLayout(7, 7, false, wrap);
    flow->setContentsMargins(0, 0, 0, 0);
    QPointer self(this);
    // The address is used only after `self` has been tested, since the list lives exactly as long
    // as the page.
    QList<qint64>* selection = &set;
    for (const QJsonValue& v : options) {
        const QJsonObject option = v.toObject();
        // With options 3 and 5 and a set holding 5, the second chip starts selected. Pressing the
        // first passes 3 to toggle, and the rebuild then draws both chips from the changed set.
        const qint64 id = json::integer(option, QStringLiteral("id"));
        flow->addWidget(new PickChip({.label = json::text(option.value(QStringLiteral("name"))),
                                      .selected = set.contains(id),
                                      .onTap =
                                          [self, selection, id] {
                                              if (!self) return;
                                              toggle(*selection, id);
                                              self->buildTerms();
                                          },
                                      .color = C::blue()}));
    }
    into->addWidget(wrap);
    into->addSpacing(14);
}

// Sets the flag that keeps a second _save from starting and shows it in the label. The button
// itself is not disabled.
void AdminAppEditPage::setSaving(bool saving) {
    _saving = saving;
    if (_saveBtn)
        _saveBtn->setLabel(saving ? QStringLiteral("正在保存并同步…") : QStringLiteral("保存全部内容"));
}

QCoro::Task<> AdminAppEditPage::_save() {
    // A press during a running save ends here, so there is one request at a time.
    if (_saving || !_data) co_return;
    // Taken once, so the form that is checked is the form that is posted. A problem returns before
    // setSaving(true), which leaves the button ready for another try.
    const AppForm now = form();
    if (const std::optional<QString> problem = formProblem(now)) {
        toast(this, *problem);
        co_return;
    }
    // Needed because two awaits follow, and the editor may be gone after either.
    QPointer self(this);
    setSaving(true);
    // Awaited apart.
    QCoro::Task<std::optional<QString>> request =
        failureOf(Api::I().post(QStringLiteral("/admin/apps/%1/edit").arg(_id), saveBody(now, *_data)));
    const std::optional<QString> failure = co_await std::move(request);
    // Synchronising makes sense only after the post succeeded. It comes before the test of `self`,
    // so it also runs when the editor was closed during the post.
    if (!failure) {
        // Awaited apart.
        QCoro::Task<> synced = Api::I().sync(true);
        co_await std::move(synced);
    }
    if (!self) co_return;
    // Cleared before the result is looked at, so a failed save can be repeated.
    setSaving(false);
    // The editor stays open with its texts, and _saved remains false, so leaving still asks about
    // the changes.
    if (failure) {
        toast(this, *failure);
        co_return;
    }
    // Set before the pop: dirty() is false from here on, and allowPop lets the editor close
    // without a question.
    _saved = true;
    Navigator* nav = Navigator::of(this);
    // The toast outlives the editor: it belongs to the pane.
    toast(nav ? static_cast<QWidget*>(nav) : this, QStringLiteral("应用内容已保存并同步"));
    if (nav) nav->pop(true);
}

// Answers whether the editor may close: at once when nothing is unsaved, otherwise after the user
// has been asked.
QCoro::Task<bool> AdminAppEditPage::allowPop() {
    if (!dirty()) co_return true;
    QPointer self(this);
    // Awaited apart.
    QCoro::Task<bool> asked = confirm(this, {.title = QStringLiteral("还有没保存的修改"),
                                             .text = QStringLiteral("离开后，这次改的内容都会丢掉。"),
                                             .yes = QStringLiteral("放弃修改"),
                                             .no = QStringLiteral("继续编辑")});
    const bool leave = co_await std::move(asked);
    // The answer is also no when the page vanished while the question was open.
    co_return leave&& self;
}
