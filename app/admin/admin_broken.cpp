/*
 * Lists the reported links as cards and sends the administrator's verdict on each. The constructor
 * builds the list and starts _load(), which fetches /admin/broken and passes the records to
 * setItems(). card() draws one record, and its buttons either open the record's edit address or
 * call _act(), which posts the verdict through settle().
 */
#include "admin/admin_broken.h"

#include "catalog/app_icon.h"
#include "core/api.h"
#include "core/json.h"
#include "core/request_failure.h"
#include "core/theme.h"
#include "downloads/disk_glyph.h"
#include "ui/card_parts.h"
#include "ui/routes.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QVBoxLayout>

using namespace admin;

namespace {

// The coral pill with the number of users who reported.
class CountPill : public QWidget {
public:
    explicit CountPill(QString text) : _text(std::move(text)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return _text; }
    // The text gets 10 pixels on each side and 4 above and below: one measuring 50 by 16 makes a
    // pill of 70 by 24, and half that height, 12, rounds its ends into half circles. The font here
    // must match the one in paintEvent, or the text would not fit the measured size.
    QSize sizeHint() const override {
        const QFontMetrics m(ui::font(11.5, 900));
        return {m.horizontalAdvance(_text) + 20, m.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ui::roundedPath(rect(), height() / 2.0), QColor::fromRgba(AdminBrokenPage::kCoral));
        p.setFont(ui::font(11.5, 900));
        p.setPen(QColor::fromRgba(ConsolePage::kOnAccent));
        p.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    QString _text;
};

// The key serves twice: it picks the glyph and, through diskOf(), the name beside it.
QWidget* diskEntry(const QString& key) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("brokenDisk"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new DiskGlyph(key, 18, true), 0, Qt::AlignVCenter);
    // A key the client does not know is named by itself.
    auto* name = ui::label(diskOf(key).name, 12, 700, &C::ink2, 1);
    name->setObjectName(QStringLiteral("brokenDiskName"));
    row->addWidget(name, 0, Qt::AlignVCenter);
    return box;
}

}  // namespace

AdminBrokenPage::AdminBrokenPage(QWidget* parent)
    : ListPage(
          QStringLiteral("失效反馈"), [this] { return _load(); }, parent) {
    setObjectName(QStringLiteral("adminBrokenPage"));
    // Below the list whatever it shows.
    page()->body()->addSpacing(40);
    // Called from this constructor's body, where virtual calls already resolve to the overrides of
    // this class.
    buildList();
    // The returned task is dropped on purpose of the call: a QCoro task starts at once and runs on
    // without its handle, so _load() has to guard itself against the page going away.
    _load();
}

QCoro::Task<> AdminBrokenPage::_load() {
    QPointer self(this);
    // If a refresh starts while load 1 is under way, it becomes load 2 and the answer to load 1 is
    // dropped after the await. That check tests self first, because _loads belongs to the page and
    // must not be read once the page is gone.
    const int load = _loads.next();
    // Awaited apart.
    QCoro::Task<RequestOutcome> request = outcomeOf(Api::I().get(QStringLiteral("/admin/broken"), false));
    const RequestOutcome outcome = co_await std::move(request);
    if (!self || !_loads.isCurrent(load)) co_return;
    // An answer that arrives but is no JSON object counts as a failure too; it brings no failure
    // text, so it gets the general one.
    if (outcome.failure || !outcome.answer.isObject()) {
        // Cards loaded before stay; the error shows only while there are none.
        _error = outcome.failure.value_or(QStringLiteral("加载失败，请稍后再试"));
        if (!items()) buildList();
        co_return;
    }
    setItems(itemsOf(outcome.answer));
}

QCoro::Task<> AdminBrokenPage::_act(QJsonObject report, BrokenAction action) {
    // A local of the coroutine, so the hold lasts until the awaited settle() has finished. When it
    // cannot be had, nothing is sent.
    const RowHold hold(this, report);
    if (!hold) co_return;
    const QJsonObject body{
        {"action", action == BrokenAction::Fixed ? QStringLiteral("fixed") : QStringLiteral("ignore")}};
    // Awaited apart.
    QCoro::Task<std::optional<QJsonObject>> settled =
        settle(report, QStringLiteral("broken"), body,
               [action](const QJsonObject& answer) { return brokenToast(action, answer); });
    co_await std::move(settled);
}

// Builds the card from top to bottom: icon, title and count, then the disks, the users' notes and
// the three buttons. Disks and notes take no space when the record has none.
QWidget* AdminBrokenPage::card(const QJsonObject& r, int) {
    auto* content = new QWidget;
    QVBoxLayout* col = cardColumn(content);
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(new AppIcon(r, 40), 0, Qt::AlignVCenter);
    top->addSpacing(10);
    auto* title = ui::label(json::text(r.value(QStringLiteral("title"))), 15, 900, &C::ink, 1);
    title->setObjectName(QStringLiteral("brokenTitle"));
    // The stretch of 1 gives the title all spare width and keeps the count at the right edge.
    top->addWidget(title, 1, Qt::AlignVCenter);
    top->addSpacing(8);
    // With 3 reports the pill reads "3 人反馈"; the fallback is "0".
    auto* count = new CountPill(json::text(r.value(QStringLiteral("reports")), QStringLiteral("0")) +
                                QStringLiteral(" 人反馈"));
    count->setObjectName(QStringLiteral("brokenCount"));
    top->addWidget(count, 0, Qt::AlignVCenter);
    col->addLayout(top);

    const QJsonArray disks = json::arr(r, QStringLiteral("disks"));
    if (!disks.isEmpty()) {
        col->addSpacing(8);
        auto* wrap = new QWidget;
        auto* flow = new cardparts::FlowLayout(6, 6, true, wrap);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QJsonValue& d : disks) flow->addWidget(diskEntry(json::text(d)));
        col->addWidget(wrap);
    }
    for (const QJsonValue& n : json::arr(r, QStringLiteral("notes"))) {
        col->addSpacing(4);
        auto* note =
            ui::label(QStringLiteral("「") + json::text(n) + QStringLiteral("」"), 12.5, 400, &C::ink3, 0);
        note->setObjectName(QStringLiteral("brokenNote"));
        col->addWidget(note);
    }
    col->addSpacing(10);
    // The taps run long after this method has returned, so they check the page through a QPointer
    // before using it.
    QPointer self(this);
    // A record without an address still shows the button, but its tap does nothing.
    const QString editUrl = json::str(r, QStringLiteral("edit_url")).trimmed();
    auto* edit = new PillBtn({.label = QStringLiteral("去改链接"),
                              .color = &C::paper,
                              .textColor = &C::ink,
                              .onTap =
                                  [self, editUrl] {
                                      if (self && !editUrl.isEmpty()) routes::openUrl(self, editUrl);
                                  },
                              .height = 36});
    // The tap holds its own copy of the record, so _act() gets the report this card was drawn from
    // even if the list has been replaced since.
    auto* ignore = new PillBtn({.label = QStringLiteral("忽略"),
                                .color = &C::paper,
                                .textColor = &C::ink3,
                                .onTap =
                                    [self, r] {
                                        if (self) self->_act(r, BrokenAction::Ignore);
                                    },
                                .height = 36});
    auto* fixed = new PillBtn({.label = QStringLiteral("已修复"),
                               .color = QColor::fromRgba(kTeal),
                               .textColor = ColorRef::rgba(ConsolePage::kOnAccent),
                               .onTap =
                                   [self, r] {
                                       if (self) self->_act(r, BrokenAction::Fixed);
                                   },
                               .height = 36});
    col->addWidget(buttonRow({edit, ignore, fixed}));
    return listCard(content, 12, "brokenCard");
}
