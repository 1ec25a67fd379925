/*
 * Builds the settings form from AdminSettingsState and keeps it in step with that object. Fields,
 * switches and the mode selector write each edit straight into the state; its signals lead back to
 * build, fillOps and buildSaveButton. The mode, the scrolling notices and the donation list form a
 * second group with its own loaded and failed flags, so the form can stand before that group
 * arrives and fillOps completes it. Fields are not kept in members but found again by object name,
 * which is "setting_" plus the key.
 */
#include "admin/admin_settings.h"

#include "admin/admin_page.h"
#include "admin/admin_settings_logic.h"
#include "admin/admin_settings_state.h"
#include "core/theme.h"
#include "ui/fields.h"
#include "ui/page_scroll.h"
#include "ui/small_controls.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <memory>

namespace {

constexpr int kSide = admin::ConsolePage::kSide;
// These two settings have their own getters and setters in the state. addField compares its key
// with them, so they must equal the literals that buildForm passes, or the text would be read and
// stored as an ordinary setting.
const QString kNotices = QStringLiteral("notices");
const QString kDonate = QStringLiteral("donate_items");

struct Mode {
    const char* key;
    const char* label;
};
// The order here is the order on screen, and an index into this table is what the selector stores,
// animates and paints. Keys go to the state, labels are UTF-8 for display.
constexpr Mode kModes[] = {{"off", "关闭"}, {"vip", "会员模式"}, {"donate", "赞赏模式"}};
constexpr int kModeCount = int(std::size(kModes));

// The three-part monetisation selector: the chosen part is filled with the ink and lettered
// in the page colour; the fill moves over when another part is chosen.
class ModeSelector : public QWidget {
public:
    static constexpr int kHeight = 44;

    ModeSelector(const QString& mode, std::function<void(QString)> onPick) : _onPick(std::move(onPick)) {
        setObjectName(QStringLiteral("settingsMode"));
        setFixedHeight(kHeight);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Both positions start at the given mode, so the first paint shows no movement.
        _index = indexOf(mode);
        _shown = _index;
        _anim.setDuration(AdminSettingsPage::kModeMs);
        connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _shown = v.toDouble();
            update();
        });
    }

    // A key outside the table gives -1, which the selector treats as no part chosen and paints
    // without a fill.
    static int indexOf(const QString& mode) {
        for (int i = 0; i < kModeCount; ++i)
            if (mode == QLatin1String(kModes[i].key)) return i;
        return -1;
    }

    void setMode(const QString& mode) {
        const int next = indexOf(mode);
        // buildMode calls this on every refresh, also with an unchanged mode; returning here lets
        // a running move finish instead of starting it again.
        if (next == _index) return;
        _index = next;
        _anim.stop();
        // Nobody sees a move of a hidden selector, or one from or to no part.
        if (!isVisible() || next < 0 || _shown < 0) {
            _shown = next;
            update();
            return;
        }
        // The move starts where the fill is painted now, not at the old part: a move from 0 to 2
        // that is interrupted at 1.2 by a choice of part 0 runs back from 1.2 without a jump.
        _anim.setStartValue(_shown);
        _anim.setEndValue(double(next));
        _anim.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        ui::paintFramed(p, box, 14, 2, C::paper, C::line);
        // The 8 is the 4 pixel gap at both ends. In a selector 302 wide the box is 300 and each
        // part is 292 / 3, about 97.3.
        const double w = (box.width() - 8) / kModeCount;
        if (_shown >= 0) {
            const QRectF fill(box.left() + 4 + _shown * w, box.top() + 4, w, box.height() - 8);
            p.setPen(Qt::NoPen);
            p.setBrush(C::ink);
            p.drawPath(ui::roundedPath(fill, 10));
        }
        p.setFont(ui::font(13.5, 800));
        for (int i = 0; i < kModeCount; ++i) {
            const QRectF part(box.left() + 4 + i * w, box.top(), w, box.height());
            // The fill's share of this part decides its letters.
            const double cover = std::max(0.0, 1 - std::abs(_shown - i));
            // With the fill at 0.4, the first part is covered 0.6 and gets the page colour, the
            // second 0.4 and keeps the ink. At exactly 0.5 both keep the ink, and with no choice
            // (-1) the cover is 0 for each part.
            p.setPen(cover > 0.5 ? C::bg : C::ink);
            p.drawText(part, Qt::AlignCenter, QString::fromUtf8(kModes[i].label));
        }
        if (hasFocus()) {
            p.setPen(QPen(C::blueText, 2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(ui::roundedPath(box.adjusted(-0.5, -0.5, 0.5, 0.5), 14));
        }
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        // Letting go outside the selector cancels the press.
        if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
        // The hit test divides the full width and ignores the inset of the painted parts: at a
        // width of 300, x = 150 gives 150 / 100 and so part 1. The clamp keeps the index inside
        // kModes at the edges.
        const int i = std::clamp(int(e->position().x() / (width() / double(kModeCount))), 0, kModeCount - 1);
        pick(i);
    }

    void keyPressEvent(QKeyEvent* e) override {
        // With no part chosen (-1) both arrow keys pick the first one, since max(0, -2) and min(2,
        // 0) are 0. At either end the key picks the same part again rather than wrapping round.
        if (e->key() == Qt::Key_Left) return pick(std::max(0, _index - 1));
        if (e->key() == Qt::Key_Right) return pick(std::min(kModeCount - 1, _index + 1));
        // Other keys go on to the base class, so Tab and the page's own keys still work.
        QWidget::keyPressEvent(e);
    }

    // A move cut short by hiding jumps to its goal, so the selector shows the chosen part when it
    // appears again and not a place between two.
    void hideEvent(QHideEvent*) override {
        if (_anim.state() != QAbstractAnimation::Running) return;
        _anim.stop();
        _shown = _index;
    }

private:
    // Only reports the key and leaves _index alone. The fill moves when the owner calls setMode,
    // so a pick that the owner ignores changes nothing on screen.
    void pick(int i) {
        if (_onPick) _onPick(QString::fromLatin1(kModes[i].key));
    }

    std::function<void(QString)> _onPick;
    // Index of the chosen part, already the new one while the fill is still moving.
    int _index = -1;
    // Where the fill is painted, counted in parts: 0.5 is halfway between the first two, and below
    // 0 there is no fill.
    double _shown = -1;
    QVariantAnimation _anim;
};

QWidget* sectionHead(const QString& title) {
    auto* head = new SecHead({.title = title});
    head->setObjectName(QStringLiteral("settingsSection"));
    return head;
}

ElidedLabel* note(const QString& text, const char* name) {
    auto* l = ui::label(text, 12, 500, &C::ink3, 0, 1.4);
    l->setObjectName(QLatin1String(name));
    return l;
}

// A switch row in its card; a tap stores the new value and shows it.
QWidget* switchBox(AdminSettingsState* state, const QString& title, const QString& subtitle, bool value,
                   void (AdminSettingsState::*set)(bool), const char* name) {
    // The tap handler needs the row, which does not exist until its constructor returns. The
    // handler therefore shares this holder, filled right afterwards; the QPointer in it turns null
    // when the row is destroyed.
    auto row = std::make_shared<QPointer<SwitchRow>>();
    auto* r = new SwitchRow(title, subtitle, value, [state = QPointer(state), set, row](bool on) {
        if (!state || !*row) return;
        (state->*set)(on);
        (*row)->setValue(on);
    });
    *row = r;
    r->setObjectName(QLatin1String(name));
    return new MenuBox({r});
}

ColorRef failureRed() {
    // Tests the card colour inside the function handed to ColorRef instead of fixing one red here;
    // a luminance above 0.5 counts as light.
    return ColorRef::computed([] {
        return QColor::fromRgba(C::luminance(C::paper) > 0.5 ? AdminSettingsPage::kFailureOnLight
                                                             : AdminSettingsPage::kFailure);
    });
}

}  // namespace

AdminSettingsPage::AdminSettingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("adminSettingsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _page = new admin::ConsolePage(QStringLiteral("运营设置"));
    outer->addWidget(_page, 1);

    // Placed beside the console page in the outer layout, not in its body: the page takes the
    // stretch and the bar keeps its own height below it. paintEvent finds the bar by this object
    // name.
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("settingsBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(kSide, 10, kSide, 12);
    QPointer self(this);
    // _state is still null at this point, so the handler reads it through the page at the time of
    // the tap and does not capture it.
    _save = new PillBtn({.label = QStringLiteral("保存"),
                         .color = C::blue(),
                         .textColor = QColor(Qt::white),
                         .onTap =
                             [self] {
                                 if (self) self->_state->save();
                             },
                         .height = 48});
    _save->setObjectName(QStringLiteral("settingsSave"));
    _save->setMaximumWidth(admin::ConsolePage::kMaxWidth - 2 * kSide);
    barRow->addWidget(_save);
    outer->addWidget(bar);

    // The save button must exist before the first build(), which refreshes it, and so must the
    // state, which nearly every builder reads.
    _state = new AdminSettingsState(this);
    connect(_state, &AdminSettingsState::settingsChanged, this, &AdminSettingsPage::build);
    connect(_state, &AdminSettingsState::opsChanged, this, &AdminSettingsPage::fillOps);
    connect(_state, &AdminSettingsState::savingChanged, this, &AdminSettingsPage::buildSaveButton);
    connect(_state, &AdminSettingsState::say, this, [this](const QString& text) { toast(this, text); });
    // This first build shows the progress ring. load() comes last, when the signals are connected,
    // so no change it reports is missed.
    build();
    _state->load();
}

void AdminSettingsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
    // The bottom bar sits on the card colour under a rule.
    const QWidget* bar = findChild<QWidget*>(QStringLiteral("settingsBar"));
    if (!bar) return;
    // A parent paints beneath its children, so the save button stays visible on this fill.
    p.fillRect(bar->geometry(), C::paper);
    p.fillRect(QRect(bar->x(), bar->y(), bar->width(), 2), C::line);
}

// Searches the page's whole widget tree. The result is null before the form is built and for a key
// without a field, so callers must check it.
Field* AdminSettingsPage::field(const QString& key) const {
    return findChild<Field*>(QStringLiteral("setting_") + key);
}

// Runs at the start and on each settingsChanged, and shows one of three bodies: the ring, an error
// with a retry button, or the form.
void AdminSettingsPage::build() {
    buildSaveButton();
    // Once the form stands for loaded settings, later signals refresh only the save button. A
    // rebuild would replace the field that someone is typing in.
    if (_state->loaded() && _built) return;
    QVBoxLayout* body = _page->body();
    ui::clearLayout(body);
    // These point into the body that has just been cleared, so they are reset with it; buildMode
    // takes a null _modeBox to mean that there is no form.
    _modeBox = nullptr;
    _selector = nullptr;
    _modeNote = _opsNote = nullptr;
    if (!_state->loaded()) {
        // An error text tells a failed load from one still to finish, which gets the ring.
        if (const std::optional<QString>& error = _state->loadError()) {
            auto* retry = new PillBtn({.label = QStringLiteral("重新加载"),
                                       .onTap =
                                           [self = QPointer(this)] {
                                               if (self) self->_state->load();
                                           },
                                       .height = 40});
            retry->setObjectName(QStringLiteral("settingsRetry"));
            auto* empty = new Empty({.text = *error, .button = retry});
            empty->setObjectName(QStringLiteral("settingsEmpty"));
            body->addWidget(empty);
        } else {
            body->addWidget(admin::progressRing());
        }
        return;
    }
    // Must be set before fillOps below, which returns at once while it is false.
    _built = true;
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("settingsForm"));
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(kSide, 4, kSide, 40);
    col->setSpacing(12);
    buildForm(col);
    body->addWidget(form);
    // The second group may have arrived before the form, when opsChanged found nothing to fill, so
    // its values and enabled states are applied here.
    fillOps();
}

// With a null layout the field is only created and returned, and the caller has to place it, as
// pair and the price row do.
Field* AdminSettingsPage::addField(QVBoxLayout* into, const char* key, const QString& label,
                                   const QString& hint, int minLines, int maxLines, bool number) {
    const QString k = QLatin1String(key);
    QPointer self(this);
    // Each change of the text is stored at once under its key, so saving needs no pass over the
    // fields. The key is captured as a QString copy.
    std::function<void(QString)> changed = [self, k](QString text) {
        if (!self) return;
        if (k == kNotices)
            self->_state->setNotices(std::move(text));
        else if (k == kDonate)
            self->_state->setDonateItems(std::move(text));
        else
            self->_state->setText(k, std::move(text));
    };
    // Read from the same three places that the handler above writes to.
    const QString text = k == kNotices  ? _state->notices()
                         : k == kDonate ? _state->donateItems()
                                        : _state->text(k);
    auto* f = new Field({.label = label,
                         .text = text,
                         .hint = hint,
                         .minLines = minLines,
                         .maxLines = maxLines,
                         .onChanged = std::move(changed)});
    f->setObjectName(QStringLiteral("setting_") + k);
    // This is only a hint to input methods such as on-screen keyboards and refuses no character,
    // so the state can still receive text that is not a number.
    if (number && f->lineEdit()) f->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (into) into->addWidget(f);
    return f;
}

// Both fields get half of the row and are aligned to the top, so unequal heights do not shift one
// of them. Without a second field the first takes the full width.
QWidget* AdminSettingsPage::pair(Field* a, Field* b) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(a, 1, Qt::AlignTop);
    if (b) row->addWidget(b, 1, Qt::AlignTop);
    return box;
}

// Creates the form from the values that the state holds now. The parts that depend on the second
// group are corrected by fillOps right after.
void AdminSettingsPage::buildForm(QVBoxLayout* col) {
    addField(col, "notice", QStringLiteral("首页公告"),
             QStringLiteral("留空不显示；会出现在用户的「消息」里"));
    addField(col, "notices", QStringLiteral("首页滚动公告"),
             QStringLiteral("每行一条，首页 banner 下面一行轮播；留空不显示"), 2, 6);
    // Created for every form; fillOps decides whether it shows.
    _opsNote = note(QStringLiteral("滚动公告和变现方式没能加载，这次保存不会改动它们。"), "settingsOpsNote");
    col->addWidget(_opsNote);

    col->addWidget(sectionHead(QStringLiteral("首页板块与数量")));
    col->addWidget(note(QStringLiteral("填写 0 隐藏板块；1–20 控制首页显示数量。"), "settingsHomeNote"));
    // Passes no layout, because the pairs below place these fields.
    const auto count = [this](const char* key, const char* label) {
        return addField(nullptr, key, QString::fromUtf8(label), {}, 1, 1, true);
    };
    col->addWidget(pair(count("home_featured_count", "编辑精选"), count("home_latest_count", "新上架")));
    col->addWidget(pair(count("home_categories_count", "应用类"), count("home_downloads_count", "下载排行")));
    col->addWidget(pair(count("home_stars_count", "热门收藏"), count("home_rising_count", "本周涨星")));
    col->addWidget(pair(count("home_projects_count", "项目类"), count("home_articles_count", "社区精选")));

    col->addWidget(sectionHead(QStringLiteral("变现方式")));
    auto* mode = new QWidget;
    _modeBox = new QVBoxLayout(mode);
    _modeBox->setContentsMargins(0, 0, 0, 0);
    _modeBox->setSpacing(10);
    QPointer self(this);
    auto* selector = new ModeSelector(_state->mode(), [self](const QString& key) {
        // Picks are dropped until the second group is loaded, so a choice cannot be stored over a
        // mode that is not known yet.
        if (!self || !self->_state->opsLoaded()) return;
        // The state has to take the key first: buildMode reads the mode back from it to move the
        // fill, change the note and show or hide the donation list.
        self->_state->setMode(key);
        self->buildMode();
    });
    _selector = selector;
    _modeBox->addWidget(selector);
    // Starts empty and gets its text from buildMode.
    _modeNote = note({}, "settingsModeNote");
    _modeBox->addWidget(_modeNote);
    addField(_modeBox, "donate_items", QStringLiteral("赞赏清单"),
             QStringLiteral("每行：表情|名字|价格，最高 50 元"), 4, 8);
    col->addWidget(mode);

    col->addWidget(sectionHead(QStringLiteral("会员")));
    addField(col, "free_fast", QStringLiteral("每天免费高速下载次数"), {}, 1, 1, true);
    auto* prices = new QWidget;
    auto* priceRow = new QHBoxLayout(prices);
    priceRow->setContentsMargins(0, 0, 0, 0);
    priceRow->setSpacing(12);
    // Three fields share this row, one more than pair can hold.
    for (const auto& [key, label] :
         {std::pair{"price_month", "月度价格"}, std::pair{"price_quarter", "季度价格"},
          std::pair{"price_year", "年度价格"}})
        priceRow->addWidget(addField(nullptr, key, QString::fromUtf8(label), {}, 1, 1, true), 1,
                            Qt::AlignTop);
    col->addWidget(prices);
    col->addWidget(note(QStringLiteral("支付 AppID 和密钥为了安全只能在网站后台填写。"), "settingsPayNote"));

    col->addWidget(sectionHead(QStringLiteral("APP 版本")));
    col->addWidget(
        pair(addField(nullptr, "app_version", QStringLiteral("最新版本号"), QStringLiteral("如 2.1.0")),
             addField(nullptr, "app_min", QStringLiteral("最低支持版本"), QStringLiteral("留空不强制"))));
    addField(col, "app_url", QStringLiteral("安装包下载地址"), QStringLiteral("https://…/Brivane.apk"));
    addField(col, "app_notes", QStringLiteral("更新说明（每行一条）"), {}, 3, 8);

    col->addWidget(sectionHead(QStringLiteral("Windows 版本")));
    col->addWidget(pair(
        addField(nullptr, "windows_version", QStringLiteral("Windows 最新版本"), QStringLiteral("如 2.2.4")),
        addField(nullptr, "windows_min", QStringLiteral("Windows 最低版本"), QStringLiteral("留空不强制"))));
    addField(col, "windows_url", QStringLiteral("Windows x64 完整 ZIP 地址"),
             QStringLiteral("https://…/Brivane-windows-x64.zip"));
    addField(col, "windows_installer_url", QStringLiteral("Windows EXE 安装版地址"),
             QStringLiteral("https://…/brivane-windows-x64-setup.exe"));
    addField(col, "windows_installer_sha256", QStringLiteral("Windows EXE SHA256"),
             QStringLiteral("64 位文件校验值"));
    addField(col, "windows_sha256", QStringLiteral("Windows ZIP SHA256"),
             QStringLiteral("建议填写 64 位校验值"));
    addField(col, "windows_notes", QStringLiteral("Windows 更新说明（每行一条）"), {}, 3, 8);

    col->addWidget(sectionHead(QStringLiteral("GitHub 下载线路")));
    // The sync card and the line counts below show the state at the time the form is built;
    // fillOps does not touch them.
    col->addWidget(buildSyncCard());
    col->addWidget(note(admin::settings::linesSummary(_state->mirrorTotal(), _state->mirrorAutoCount()),
                        "settingsLinesNote"));
    addField(col, "mirror_lines", QStringLiteral("手动线路"),
             QStringLiteral("每行：名称|https://域名/{url}|1|1"), 6, 14);
    col->addWidget(switchBox(_state, QStringLiteral("自动维护公共线路池"),
                             QStringLiteral("每天后台更新，失效线路由客户端测速过滤"), _state->mirrorAuto(),
                             &AdminSettingsState::setMirrorAuto, "settingsMirrorAuto"));
    addField(col, "mirror_blocklist", QStringLiteral("线路黑名单"),
             QStringLiteral("每行一个域名；自动发现也不会再下发"), 2, 6);

    col->addWidget(sectionHead(QStringLiteral("其他")));
    addField(col, "featured_ids", QStringLiteral("今日推荐（应用 ID，逗号分隔）"),
             QStringLiteral("留空按下载量自动选"));
    col->addWidget(
        pair(addField(nullptr, "ai_guest_daily", QStringLiteral("AI 游客每日次数"), {}, 1, 1, true),
             addField(nullptr, "ai_user_daily", QStringLiteral("AI 登录用户每日次数"), {}, 1, 1, true)));
    col->addWidget(switchBox(_state, QStringLiteral("允许在 APP 注册"),
                             QStringLiteral("关掉后新用户不能注册"), _state->registerOpen(),
                             &AdminSettingsState::setRegisterOpen, "settingsRegister"));
}

// syncCard words the texts and this method only places them. Its next and error lines get no label
// when empty, so the column's spacing leaves no gap for them.
QWidget* AdminSettingsPage::buildSyncCard() {
    const admin::settings::SyncCard card = admin::settings::syncCard(_state->lastSync(), _state->nextSync());
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(ui::label(QStringLiteral("GitHub 后台同步"), 15, 900, &C::ink, 1));
    auto* summary = ui::label(card.summary, 13, 600, &C::ink2, 0, 1.4);
    summary->setObjectName(QStringLiteral("syncSummary"));
    col->addWidget(summary);
    if (!card.next.isEmpty()) {
        auto* next = ui::label(card.next, 12, 500, &C::ink3, 1);
        next->setObjectName(QStringLiteral("syncNext"));
        col->addWidget(next);
    }
    if (!card.error.isEmpty()) {
        auto* error = ui::label(card.error, 12.5, 700, failureRed(), 0, 1.4);
        error->setObjectName(QStringLiteral("syncError"));
        col->addWidget(error);
    }
    return admin::listCard(content, 14, "settingsSyncCard");
}

void AdminSettingsPage::buildMode() {
    // No form, nothing to update.
    if (!_modeBox) return;
    const QString mode = _state->mode();
    // The header holds the selector as a plain QWidget because ModeSelector is local to this
    // source file. The cast is valid as buildForm stores nothing else in _selector.
    static_cast<ModeSelector*>(_selector)->setMode(mode);
    _modeNote->setText(admin::settings::modeNote(mode));
    // The donation list keeps its text while it is hidden, and is sent all the same.
    if (Field* donate = field(kDonate)) donate->setVisible(mode == u"donate");
}

void AdminSettingsPage::fillOps() {
    // opsChanged can come before the form exists; build calls this method again once it does.
    if (!_built) return;
    const bool loaded = _state->opsLoaded();
    for (const QString& key : {kNotices, kDonate}) {
        Field* f = field(key);
        if (!f) continue;
        // The text is set only when it differs, so a repeated signal leaves a field that already
        // agrees with the state untouched.
        if (loaded && f->text() != (key == kNotices ? _state->notices() : _state->donateItems()))
            f->setText(key == kNotices ? _state->notices() : _state->donateItems());
        // Locked until the group is loaded, so nobody types into a field that the arriving values
        // would then overwrite.
        f->setEnabled(loaded);
    }
    _selector->setEnabled(loaded);
    // Follows the failed flag and not the lack of data: while the group is still loading its
    // controls are locked, but no failure is announced.
    _opsNote->setVisible(_state->opsFailed());
    buildMode();
}

void AdminSettingsPage::buildSaveButton() {
    const bool saving = _state->saving();
    _save->setLabel(saving ? QStringLiteral("保存中…") : QStringLiteral("保存"));
    // Disabled before the settings are loaded, when there is nothing to send, and during a save,
    // so a second tap cannot start another one. build calls this too, because loaded() changes
    // without savingChanged.
    _save->setEnabled(_state->loaded() && !saving);
}
