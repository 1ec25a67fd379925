/*
 * Shows one repository in a detail sheet and collects recommendations in a second sheet. The
 * detail sheet draws the record it was given at once, asks the backend for the full one, merges
 * the answer into its own map and draws itself again. Recommending goes through sign-in before the
 * form opens, and the form posts the reason and reports the outcome as a toast. A sheet or its
 * opener can disappear during any wait, so both are held in QPointers and tested afterwards, and
 * whatever follows the closing of a sheet starts from the opener.
 */
#include "catalog/repo_sheet.h"

#include "account/auth.h"
#include "catalog/cards.h"
#include "catalog/explain.h"
#include "catalog/repo_card.h"
#include "core/api.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/request_failure.h"
#include "core/theme.h"
#include "mascot/mascot.h"
#include "ui/elided_label.h"
#include "ui/fields.h"
#include "ui/net_image.h"
#include "ui/page_scroll.h"
#include "ui/routes.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr QRgb kFigure = C::kBlue;
constexpr QRgb kTranslate = C::kBlue;
constexpr QRgb kToApp = C::kTeal;
constexpr QRgb kSubmit = C::kYellow;
constexpr QRgb kDarkText = 0xFF15171C;

QString text(const QJsonObject& r, const char* key) {
    return json::str(r, QLatin1String(key));
}

// One figure of the strip: the value over its label.
QWidget* figure(const QString& value, const QString& label) {
    // The strip adds each of these with the same stretch, and the centred labels keep value and
    // caption over each other in whatever width that gives.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("repoFigure"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* v = ui::label(value, 16, 900, ColorRef::rgba(kFigure), 1);
    v->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* l = ui::label(label, 11.5, 600, &C::ink3, 1);
    l->setObjectName(QStringLiteral("repoFigureLabel"));
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(v);
    column->addWidget(l);
    return box;
}

}  // namespace

// --------------------------------------------------------------------------- RepoSheet

QCoro::Task<> showRepoSheet(QWidget* context, QJsonObject repo) {
    // Guards the opener until the sheet is built: if it is destroyed before the builder runs,
    // RepoSheet receives null and not a stale pointer.
    QPointer<QWidget> parent(context);
    QCoro::Task<QVariant> shown =
        showSheet(context, [repo, parent](QWidget*) { return new RepoSheet(repo, parent); });
    // Ends the coroutine only when the sheet's task does; its result is not used.
    co_await std::move(shown);
}

RepoSheet::RepoSheet(QJsonObject repo, QWidget* parentContext, QWidget* parent)
    : QWidget(parent), _g(repo::share(std::move(repo))), _parent(parentContext) {
    // The record was wrapped in a new map above, so what the look-up adds stays with this sheet
    // and does not reach the card that opened it.
    setObjectName(QStringLiteral("repoSheet"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(12);
    // Comes before the request so that the sheet has content while the answer is on its way, and
    // keeps it when none arrives.
    build();
    // Starts running right here and goes on in the background; the returned task is dropped on
    // purpose of nothing waiting for it.
    complete();
}

// The sheet paints nothing of its own, so the surface behind it shows between the child widgets.
void RepoSheet::paintEvent(QPaintEvent*) {}

QCoro::Task<> RepoSheet::complete() {
    QPointer<RepoSheet> self(this);
    // The full name holds a slash, so it passes through Api::seg before it becomes part of the
    // query.
    const QString path = QStringLiteral("/github/repo?repo=") + Api::seg(repo::fullName(*_g));
    QJsonValue answer;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> request = Api::I().get(path);
        answer = co_await std::move(request);
    } catch (const ApiError&) {
        // The sheet keeps showing what it was given.
        co_return;
    }
    // The sheet may have been closed during the wait, so self is tested before any member is
    // touched. An answer that is not an object is dropped. The merge then writes into the existing
    // map and keeps the pointer, so every holder of that map sees the new values.
    if (!self || !answer.isObject()) co_return;
    *_g = repo::merged(*_g, answer.toObject());
    // The second build can change more than text: when the answer brings a "post_id" above 0, the
    // translate button gives way to the download button.
    build();
}

void RepoSheet::build() {
    // Runs for the first build and again after the look-up; without clearing, the second pass
    // would add a whole second set of rows under the first.
    ui::clearLayout(_column);
    // Holds for this pass only. The button handlers read through _g and so use the record as it
    // stands at the tap.
    const QJsonObject& g = *_g;

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    // Without an avatar the outline sits at half size, 26 in a box of 52, so the names start at
    // the same place as beside a picture.
    if (text(g, "avatar").isEmpty()) {
        auto* box = new QWidget;
        box->setFixedSize(52, 52);
        auto* lay = new QVBoxLayout(box);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(githubOutline(26), 0, Qt::AlignCenter);
        head->addWidget(box, 0, Qt::AlignVCenter);
    } else {
        auto* img = new NetImg({.url = text(g, "avatar"), .width = 52, .height = 52});
        img->setFixedSize(52, 52);
        img->setClipRadius(14);
        head->addWidget(img, 0, Qt::AlignVCenter);
    }
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = ui::label(text(g, "name"), 19, 900, &C::ink, 1);
    name->setObjectName(QStringLiteral("repoSheetName"));
    names->addWidget(name);
    QStringList sub;
    // Empty parts are left out before joining, so no separator is left dangling; when both are
    // missing there is no line at all.
    for (const char* key : {"repo", "cat"})
        if (!text(g, key).isEmpty()) sub << text(g, key);
    if (!sub.isEmpty()) {
        auto* line = ui::label(sub.join(QStringLiteral(" · ")), 12.5, 600, &C::ink3, 1);
        line->setObjectName(QStringLiteral("repoSheetSub"));
        names->addWidget(line);
    }
    head->addLayout(names, 1);
    _column->addLayout(head);

    if (!text(g, "zh").isEmpty()) {
        auto* zh = ui::label(text(g, "zh"), 15, 800, &C::ink, 0, 1.5);
        zh->setObjectName(QStringLiteral("repoSheetZh"));
        _column->addWidget(zh);
    }
    if (!text(g, "description").isEmpty()) {
        auto* d = ui::label(text(g, "description"), 12.5, 500, &C::ink3, 0, 1.5);
        d->setObjectName(QStringLiteral("repoSheetDescription"));
        _column->addWidget(d);
    }

    auto* strip = new QWidget;
    auto* figures = new QHBoxLayout(strip);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(0);
    // Stars are shown even at 0, so the strip is never empty. The other figures appear only when
    // the record has them, and equal stretch shares the width: halves for two figures, quarters
    // for all four.
    figures->addWidget(figure(fmt::numFmt(json::num(g, QStringLiteral("stars"))), QStringLiteral("Star")), 1);
    if (json::num(g, QStringLiteral("forks")) > 0)
        figures->addWidget(figure(fmt::numFmt(json::num(g, QStringLiteral("forks"))), QStringLiteral("Fork")),
                           1);
    if (!text(g, "language").isEmpty())
        figures->addWidget(figure(text(g, "language"), QStringLiteral("语言")), 1);
    if (!text(g, "version").isEmpty())
        figures->addWidget(figure(text(g, "version"), QStringLiteral("最新版本")), 1);
    _column->addWidget(new Brutal({.child = strip,
                                   .color = &C::paper,
                                   .radius = 14,
                                   .depth = 0,
                                   .border = 2,
                                   .padding = QMarginsF(8, 10, 8, 10),
                                   .reserve = 0}));

    // Often absent on the first build and present on the second, once the look-up has supplied it.
    if (!text(g, "talk").isEmpty()) {
        auto* talkRow = new QWidget;
        auto* row = new QHBoxLayout(talkRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(new CatStill(40, CatMood::happy), 0, Qt::AlignTop);
        auto* talk = ui::label(text(g, "talk"), 13.5, 600, &C::ink, 0, 1.6);
        talk->setObjectName(QStringLiteral("repoSheetTalk"));
        row->addWidget(talk, 1);
        _column->addWidget(new Brutal({.child = talkRow,
                                       .color = &C::blueSoft,
                                       .radius = 14,
                                       .depth = 0,
                                       .border = 2,
                                       .padding = QMarginsF(12, 10, 12, 10),
                                       .reserve = 0}));
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // The reverse of repo::inCatalog: 0 and negative ids get the translation, ids from 1 up get
    // the download, so exactly one of the two buttons is built.
    if (repo::postId(g) < 1) {
        buttons->addWidget(new PillBtn({.label = QStringLiteral("翻译说明"),
                                        .color = ColorRef::rgba(kTranslate),
                                        .textColor = QColor(Qt::white),
                                        .onTap = [this] { translate(); },
                                        .height = 46}),
                           1);
    } else {
        buttons->addWidget(new PillBtn({.label = QStringLiteral("Brivane有 · 去下载"),
                                        .color = ColorRef::rgba(kToApp),
                                        .textColor = QColor(Qt::white),
                                        .onTap = [this] { toApp(); },
                                        .height = 46}),
                           1);
    }
    buttons->addWidget(new PillBtn({.label = QStringLiteral("GitHub"),
                                    .color = &C::paper,
                                    .textColor = &C::ink,
                                    .onTap =
                                        [this] {
                                            // Unlike the other two actions this one leaves the
                                            // sheet open. It still starts from the opener, and
                                            // does nothing when that is gone.
                                            if (_parent) routes::openUrl(_parent, repo::githubUrl(*_g));
                                        },
                                    .height = 46}),
                       1);
    _column->addLayout(buttons);
    // Tells the layout around the sheet that its preferred size may have changed, which matters
    // after the second build adds or removes rows.
    updateGeometry();
}

void RepoSheet::translate() {
    // Both are copied out of the sheet before it closes, since its members must not be relied on
    // afterwards. The copied pointer also keeps the map alive for the explanation, which gets
    // everything the look-up has merged in so far.
    RepoMap g = _g;
    QPointer<QWidget> parent = _parent;
    closeSheet(this);
    if (parent) explainRepo(parent, std::move(g));
}

void RepoSheet::toApp() {
    // Taken from the record before the sheet closes, for the same reason as in translate. It holds
    // just the id and the title.
    const QJsonObject seed{{QStringLiteral("id"), repo::postId(*_g)},
                           {QStringLiteral("title"), text(*_g, "name")}};
    QPointer<QWidget> parent = _parent;
    closeSheet(this);
    if (parent) openApp(parent, seed);
}

// ---------------------------------------------------------------------- recommendRepo

QCoro::Task<> recommendRepo(QWidget* context, QJsonObject repo) {
    QPointer<QWidget> caller(context);
    // Awaited apart.
    QCoro::Task<bool> login = requireLogin(context);
    const bool signedIn = co_await std::move(login);
    // Sign-in can take a while, so besides a refusal the caller may be gone by now; in either case
    // no form is opened.
    if (!signedIn || !caller) co_return;
    // The builder holds its own copies of the record and the guarded caller, so it does not depend
    // on the arguments of this coroutine.
    QCoro::Task<QVariant> shown =
        showSheet(caller, [repo, caller](QWidget*) { return new RecommendSheet(repo, caller); });
    co_await std::move(shown);
}

RecommendSheet::RecommendSheet(QJsonObject repo, QWidget* caller, QWidget* parent)
    : QWidget(parent), _repo(std::move(repo)), _caller(caller) {
    setObjectName(QStringLiteral("recommendSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ui::label(QStringLiteral("提交到Brivane"), 19, 900, &C::ink, 1));
    column->addSpacing(6);
    column->addWidget(
        ui::label(QStringLiteral("审核通过后会上架到Brivane，还会署上你的名字"), 13.5, 500, &C::ink2, 0));
    column->addSpacing(12);
    // Given no tap handler: here the row only reminds the user which repository is being
    // recommended.
    column->addWidget(new RepoMini(_repo));
    column->addSpacing(12);
    // The upper limit of 1000 is set on the field, while the lower one is checked by repo::reason
    // at submission.
    _reason = new Field({.label = QStringLiteral("推荐理由"),
                         .hint = QStringLiteral("它能帮普通人做什么？为什么值得收录？"),
                         .required = true,
                         .minLines = 3,
                         .maxLines = 6,
                         .maxLength = 1000});
    column->addWidget(_reason);
    column->addSpacing(14);
    _submit = new PillBtn({.label = QStringLiteral("提交"),
                           .color = ColorRef::rgba(kSubmit),
                           .textColor = ColorRef::rgba(kDarkText),
                           .onTap = [this] { submit(); },
                           .height = 48});
    _submit->setObjectName(QStringLiteral("recommendSubmit"));
    column->addWidget(_submit);
}

void RecommendSheet::paintEvent(QPaintEvent*) {}

void RecommendSheet::setBusy(bool busy) {
    // The flag and the label change together. The button is not disabled here; it is the flag that
    // makes submit turn away further taps.
    _busy = busy;
    _submit->setLabel(busy ? QStringLiteral("提交中…") : QStringLiteral("提交"));
}

QCoro::Task<> RecommendSheet::submit() {
    // A second tap while a request is under way ends here, so one recommendation is not posted
    // twice.
    if (_busy) co_return;
    QPointer<RecommendSheet> self(this);
    // Copied to a local because it is needed after the wait, when the sheet and its members may no
    // longer exist.
    const QPointer<QWidget> caller = _caller;
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    const std::optional<QString> reason = repo::reason(_reason->text());
    // Returns before the busy state is set, so the button is ready again as soon as the text is
    // longer.
    if (!reason) {
        toast(this, QStringLiteral("写几句推荐理由吧"));
        co_return;
    }
    // Nothing is awaited between the test of _busy and this call, so no other tap can slip in
    // between them.
    setBusy(true);
    // Awaited apart.
    QCoro::Task<QJsonValue> post =
        Api::I().post(QStringLiteral("/submissions"), repo::submissionBody(_repo, *reason));
    // Turns the request into a plain outcome: a message when it failed, nothing when it went
    // through.
    QCoro::Task<std::optional<QString>> outcome = failureOf(std::move(post));
    const std::optional<QString> failure = co_await std::move(outcome);
    if (!failure) {
        // The recommendation has been accepted even if the user closed the sheet meanwhile, so the
        // two tests are separate: closing needs the sheet, the toast needs only the caller. The
        // toast goes to the caller because the sheet is on its way out.
        if (self) closeSheet(this);
        if (caller) toast(caller, QStringLiteral("已提交，审核结果会在「消息」里告诉你"));
        co_return;
    }
    // With the sheet gone a failure is not reported anywhere.
    if (!self) co_return;
    // Makes the button usable again; the typed reason is still in the field, so the user can
    // simply retry.
    setBusy(false);
    toast(this, *failure);
}
