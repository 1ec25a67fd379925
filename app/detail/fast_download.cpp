/*
 * Runs the download flows of the detail page as coroutines: a sheet is shown, its answer awaited,
 * and the answer leads to another sheet, a file download or an opened link. The sheets hand their
 * result back through closeSheet(), as a row index, a FastWay number or a bool, and the flow that
 * opened the sheet interprets it. Page and sheets can be destroyed while a flow is suspended, so
 * they are held in QPointer and tested after a wait before they are used again. File downloads
 * from these flows pass through start(), which checks addresses and names.
 */
#include "detail/fast_download.h"

#include "account/auth.h"
#include "account/vip.h"
#include "core/api.h"
#include "core/json.h"
#include "core/prefs_keys.h"
#include "core/safe_file_name.h"
#include "core/theme.h"
#include "detail/outside_link.h"
#include "detail/speed_test_sheet.h"
#include "downloads/disk_glyph.h"
#include "downloads/package_picker.h"
#include "mascot/cat_talk.h"
#include "ui/elided_label.h"
#include "ui/fields.h"
#include "ui/icons.h"
#include "ui/routes.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QVBoxLayout>

namespace {

using downloadchoices::FastWay;

const QString kChevron = QStringLiteral("M9 5l7 7-7 7");
const QStringList kBolt = {QStringLiteral("M13 2.5L5 13.5h6l-1 8 8-11h-6z")};
const QStringList kGlobe = {QStringLiteral("M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z"),
                            QStringLiteral("M3 12h18"),
                            QStringLiteral("M12 3c2.8 3 2.8 15 0 18M12 3c-2.8 3-2.8 15 0 18")};
const QStringList kCloud = {
    QStringLiteral("M7 18h10.5a4 4 0 0 0 .6-8A6 6 0 0 0 6.4 9.2 4.5 4.5 0 0 0 7 18z")};
const QStringList kBrokenLink = {
    QStringLiteral("M10 14.5a4 4 0 0 1 0-5.6l2.2-2.2a4 4 0 0 1 5.6 5.6l-1.3 1.3"),
    QStringLiteral("M14 9.5a4 4 0 0 1 0 5.6l-2.2 2.2a4 4 0 0 1-5.6-5.6l1.3-1.3"),
    QStringLiteral("M4 4l2.5 2.5M20 20l-2.5-2.5")};

QString tagOf(const QJsonObject& release) {
    return json::str(release, QStringLiteral("latest_tag"));
}

// Stores the app together with the name of the chosen file or netdisk. Before the Api is
// initialised the choice is silently not stored.
void rememberChoice(const QJsonObject& app, const QString& name) {
    if (Api::I().initialised())
        Api::I().pushLocal(prefkeys::downloadChoices, app, QJsonObject{{"name", name}});
}

QWidget* chevron() {
    auto* circle = new Brutal({.child = new LineIcon({kChevron}, {}, &C::ink, 14, 2.6),
                               .color = &C::bg,
                               .radius = 14,
                               .depth = 0,
                               .border = 1.5,
                               .padding = QMarginsF(6, 6, 6, 6)});
    // Lets a press on the circle reach the row beneath, whose onTap does the work.
    circle->setAttribute(Qt::WA_TransparentForMouseEvents);
    return circle;
}

// Adds the title line and the explanation to the column and returns the title label. The icon may
// be null, in which case the title takes the whole width.
QWidget* heading(QVBoxLayout* column, QWidget* icon, const QString& title, const QString& line) {
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    if (icon) head->addWidget(icon, 0, Qt::AlignVCenter);
    auto* t = ui::label(title, 18, 900, &C::ink, 1);
    head->addWidget(t, 1, Qt::AlignVCenter);
    column->addLayout(head);
    column->addSpacing(6);
    column->addWidget(ui::label(line, 12.5, 400, &C::ink2, 2));
    column->addSpacing(14);
    return t;
}

QWidget* emptyBox(const QString& text, const char* name) {
    auto* box = new Brutal({.child = ui::label(text, 13, 400, &C::ink3, 2),
                            .color = &C::bg,
                            .radius = 14,
                            .depth = 0,
                            .border = 1.5,
                            .padding = QMarginsF(14, 14, 14, 14)});
    box->setObjectName(QLatin1String(name));
    return box;
}

PillBtn* primaryPill(const QString& label, const char* name, std::function<void()> tap) {
    auto* pill = new PillBtn({.label = label,
                              .color = C::blue(),
                              .textColor = QColor(Qt::white),
                              .onTap = std::move(tap),
                              .height = 46});
    pill->setObjectName(QLatin1String(name));
    return pill;
}

// Direct downloads take web addresses only, under a safe name.
QCoro::Task<> start(QPointer<QWidget> page, routes::FileDownload file) {
    // If the main address is not http(s), nothing is downloaded; a fallback does not move up in
    // its place.
    if (!page || !isHttpDownloadUrl(file.url)) co_return;
    file.name = safeBaseName(file.name);
    QStringList fallbacks;
    // An unusable fallback is dropped by itself and the others keep their order.
    for (const QString& u : file.fallbackUrls)
        if (isHttpDownloadUrl(u)) fallbacks << u;
    file.fallbackUrls = fallbacks;
    // Awaited apart.
    QCoro::Task<> download = routes::downloadFile(page, file);
    co_await std::move(download);
}

QCoro::Task<> startLines(QPointer<QWidget> page, QJsonObject app, QJsonObject asset, QStringList addresses) {
    // takeFirst() below needs a list that is not empty.
    if (addresses.isEmpty()) co_return;
    routes::FileDownload file;
    file.name = json::str(asset, QStringLiteral("name"));
    // This removes the address from the list, so it must run before the rest is stored as
    // fallbacks: from a, b, c the download gets a as its address and b, c as fallbacks.
    file.url = addresses.takeFirst();
    file.appId = json::integer(app, QStringLiteral("id"));
    // The release data is not passed this far, so the version comes from the app's own "github"
    // object.
    file.sourceVersion = tagOf(json::obj(app, QStringLiteral("github")));
    file.fallbackUrls = addresses;
    file.size = json::integer(asset, QStringLiteral("size"));
    // Awaited apart.
    QCoro::Task<> download = start(page, file);
    co_await std::move(download);
}

QCoro::Task<> fastLines(QPointer<QWidget> page, QJsonObject app, QJsonObject release,
                        QList<QJsonObject> files, int downloadFiles) {
    QList<DownloadPackage> packages;
    // Files that cannot be turned into a package are left out of the picker.
    for (const QJsonObject& f : files)
        if (std::optional<DownloadPackage> p = DownloadPackage::fromAsset(f)) packages << *p;
    DownloadPackagesOptions options;
    options.accelerated = true;
    options.version = tagOf(release);
    // The file count only selects the text for an empty picker: no packages at all, or packages
    // that have no accelerated line yet.
    options.emptyMessage = downloadFiles == 0
                               ? QStringLiteral("这个项目暂时没有 GitHub Release 安装包。")
                               : QStringLiteral("官方安装包已找到，但暂时没有加速线路。请使用「官方下载」。");
    // Awaited apart.
    QCoro::Task<std::optional<DownloadPackage>> picking = showDownloadPackages(
        page, packages, choices::isPreRelease(release), QStringLiteral("加速线路"), options);
    const std::optional<DownloadPackage> chosen = co_await std::move(picking);
    // The page may have been closed while the picker was open, and the picker may end without a
    // choice.
    if (!page || !chosen) co_return;
    // Awaited apart.
    QCoro::Task<> smart = downloadchoices::smartAsset(page, app, chosen->asset());
    co_await std::move(smart);
}

QCoro::Task<> manualOfficial(QPointer<QWidget> page, QList<QJsonObject> links) {
    SheetBuilder builder = [links](QWidget*) -> QWidget* { return new OfficialSitesSheet(links); };
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(page, std::move(builder), {.compact = true});
    const QVariant answer = co_await std::move(sheet);
    // The answer is the row index given by OfficialSitesSheet. It is range-checked before it is
    // used on the same list the sheet was built from, so index and link belong together.
    if (!page || !answer.isValid() || answer.toInt() < 0 || answer.toInt() >= links.size()) co_return;
    const QString url = json::str(links.at(answer.toInt()), QStringLiteral("url"));
    // A link that ends in a package suffix is downloaded directly; other links are opened through
    // openUrl().
    if (const std::optional<QString> name = choices::directFileName(url)) {
        routes::FileDownload file;
        file.name = *name;
        file.url = url;
        // Awaited apart.
        QCoro::Task<> download = start(page, file);
        co_await std::move(download);
        co_return;
    }
    // Awaited apart.
    QCoro::Task<> leaving = openUrl(page, url, QStringLiteral("官网下载"));
    co_await std::move(leaving);
}

QCoro::Task<> fastDisks(QPointer<QWidget> page, QJsonObject app, QList<Disk> offered, QList<Disk> missing) {
    SheetBuilder builder = [page, app, offered, missing](QWidget*) -> QWidget* {
        return new NetdiskSheet(page, app, offered, missing);
    };
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(page, std::move(builder), {.compact = true});
    const QVariant answer = co_await std::move(sheet);
    // Only the report action is handled here. A tap on a netdisk is served inside the sheet by
    // getFast(), which closes it without a value.
    if (!page || !answer.isValid() || answer.toInt() != NetdiskSheet::kReport) co_return;
    // Awaited apart.
    QCoro::Task<> report = downloadchoices::broken(page, app, offered);
    co_await std::move(report);
}

}  // namespace

namespace downloadchoices {

QCoro::Task<> smartAsset(QPointer<QWidget> page, QJsonObject app, QJsonObject asset) {
    // Done before the lines are looked at, so the choice is remembered even when the file turns
    // out to have no line.
    rememberChoice(app, json::str(asset, QStringLiteral("name")));
    const QList<QJsonObject> lines = choices::lineSources(asset);
    if (lines.isEmpty() || !page) co_return;
    // With a single line there is nothing to compare, so the sheet is skipped and the download
    // starts at once, or a toast says that the address is unusable.
    if (lines.size() == 1) {
        const QString url = sourceUrl(lines.first());
        if (!isHttpDownloadUrl(url)) {
            toast(page, QStringLiteral("这条线路没有可用的下载地址"));
            co_return;
        }
        // Awaited apart.
        QCoro::Task<> download = startLines(page, app, asset, {url});
        co_await std::move(download);
        co_return;
    }
    // A copy of the asset whose "sources" hold only the lines, so the "official" source is not
    // offered in the sheet. The caller's record stays as it was.
    QJsonObject onlyLines = asset;
    QJsonArray sources;
    for (const QJsonObject& s : lines) sources.append(s);
    onlyLines.insert(QStringLiteral("sources"), sources);
    SheetBuilder builder = [page, app, onlyLines](QWidget*) -> QWidget* {
        return new SmartDownloadSheet(onlyLines, [page, app, onlyLines](QStringList addresses) {
            // The returned task is dropped on purpose of the callback's plain signature: a QCoro
            // task starts at once and runs on without its handle. startLines() takes its arguments
            // by value, so they outlive the sheet and this callback.
            startLines(page, app, onlyLines, std::move(addresses));
        });
    };
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(page, std::move(builder));
    co_await std::move(sheet);
}

QCoro::Task<> official(QWidget* page, QJsonObject app, QJsonObject release) {
    // The raw pointer is good only until the first wait; after it, self tells whether the page
    // still exists.
    QPointer<QWidget> self(page);
    const QList<DownloadPackage> packages = choices::officialPackages(app, release);
    // With no package to offer, the Gitee release page is opened if the app has one. Otherwise the
    // flow goes on and the picker opens with an empty list and the official site in its options.
    if (packages.isEmpty()) {
        if (const std::optional<QString> gitee = choices::giteeReleasePage(app)) {
            // Awaited apart.
            QCoro::Task<> leaving = openUrl(page, *gitee, QStringLiteral("Gitee 发布页"));
            co_await std::move(leaving);
            co_return;
        }
    }
    DownloadPackagesOptions options;
    options.version = tagOf(release);
    options.officialUrl = choices::officialSite(app, release);
    // Awaited apart.
    QCoro::Task<std::optional<DownloadPackage>> picking = showDownloadPackages(
        page, packages, choices::isPreRelease(release), QStringLiteral("官方下载"), options);
    const std::optional<DownloadPackage> chosen = co_await std::move(picking);
    if (!self || !chosen) co_return;
    // An official entry is a web page to open, not a file, so it is neither downloaded nor
    // remembered.
    if (chosen->isOfficial()) {
        // Awaited apart.
        QCoro::Task<> leaving = openUrl(self, chosen->officialUrl(), chosen->title());
        co_await std::move(leaving);
        co_return;
    }
    const QJsonObject& asset = chosen->asset();
    rememberChoice(app, json::str(asset, QStringLiteral("name")));
    routes::FileDownload file;
    file.name = json::str(asset, QStringLiteral("name"));
    // No fallback addresses are set: the official download uses the file's own address only.
    file.url = json::str(asset, QStringLiteral("url"));
    file.appId = json::integer(app, QStringLiteral("id"));
    file.size = json::integer(asset, QStringLiteral("size"));
    file.sourceVersion = tagOf(release);
    // Awaited apart.
    QCoro::Task<> download = start(self, file);
    co_await std::move(download);
}

QCoro::Task<> fast(QWidget* page, QJsonObject app, QJsonObject release) {
    QPointer<QWidget> self(page);
    // Computed once and used for the sheet and for the steps after it, so the numbers shown in the
    // rows match the lists that open next.
    const choices::FastChoices c = choices::fastChoices(app, release);
    // Not awaited, so the flow goes straight on to the sheet.
    Vip::refreshInBackground();
    SheetBuilder builder = [c](QWidget*) -> QWidget* { return new FastChoiceSheet(c); };
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(page, std::move(builder), {.compact = true});
    const QVariant answer = co_await std::move(sheet);
    if (!self || !answer.isValid()) co_return;
    // The number is the FastWay that FastChoiceSheet::choose() passed to closeSheet().
    switch (FastWay(answer.toInt())) {
        case FastWay::Lines: {
            // Awaited apart.
            QCoro::Task<> next =
                fastLines(self, app, release, c.acceleratedFiles, int(c.downloadFiles.size()));
            co_await std::move(next);
            break;
        }
        case FastWay::Official: {
            // Awaited apart.
            QCoro::Task<> next = manualOfficial(self, c.officialLinks);
            co_await std::move(next);
            break;
        }
        case FastWay::Disks: {
            // Awaited apart.
            QCoro::Task<> next = fastDisks(self, app, c.offered, c.missing);
            co_await std::move(next);
            break;
        }
    }
}

QCoro::Task<> broken(QWidget* page, QJsonObject app, QList<Disk> providers) {
    QPointer<QWidget> self(page);
    // Awaited apart.
    QCoro::Task<bool> login = requireLogin(page);
    const bool signedIn = co_await std::move(login);
    // Signing in comes before the form, so nobody fills it in and is then turned away. The page is
    // tested again because it may have gone during the login.
    if (!signedIn || !self) co_return;
    const qint64 id = json::integer(app, QStringLiteral("id"));
    SheetBuilder builder = [id, providers](QWidget*) -> QWidget* {
        return new BrokenLinkSheet(id, providers);
    };
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(self, std::move(builder), {.compact = true});
    const QVariant answer = co_await std::move(sheet);
    if (!self || !answer.isValid()) co_return;
    // Both true and false are real answers: true for a new report, false for one already made. A
    // sheet closed without sending gives an invalid answer and has returned above.
    if (answer.toBool()) {
        toast(self, QStringLiteral("收到啦，修好后会通知你"));
        CatTalk::talk(QStringLiteral("谢谢反馈！我去催站长修链接 ⚡"), {.cool = 10, .zap = true});
    } else {
        toast(self, QStringLiteral("你已经反馈过了，我们会尽快处理"));
    }
}

}  // namespace downloadchoices

FastChoiceSheet::FastChoiceSheet(choices::FastChoices c, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fastChoiceSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    heading(column, nullptr, QStringLiteral("高速下载"),
            QStringLiteral("选择下载方式，进入后再挑选具体来源"));
    column->addWidget(buildRow("fastLines", new LineIcon(kBolt, {}, C::coral(), 26, 2.2), C::coral(),
                               QStringLiteral("加速线路"), choices::linesSubtitle(c),
                               int(c.acceleratedFiles.size()), FastWay::Lines,
                               QStringLiteral("使用加速线路")));
    column->addSpacing(10);
    column->addWidget(buildRow("fastOfficial", new LineIcon(kGlobe, {}, C::blue(), 26, 2), C::blue(),
                               QStringLiteral("官网下载"), choices::officialSubtitle(c),
                               int(c.officialLinks.size()), FastWay::Official, {}));
    column->addSpacing(10);
    column->addWidget(buildRow("fastDisks", new LineIcon(kCloud, {}, C::teal(), 26, 2.2), C::teal(),
                               QStringLiteral("网盘下载"), choices::disksSubtitle(c), int(c.offered.size()),
                               FastWay::Disks, QStringLiteral("使用网盘下载")));
}

// Builds one tappable row. The reason is shown text for the login request in choose(); the
// official row passes an empty one because it needs no login.
QWidget* FastChoiceSheet::buildRow(const char* name, QWidget* icon, QColor accent, const QString& title,
                                   const QString& subtitle, int count, FastWay way, QString reason) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The accent is a copy, so the 16 % opacity applies to the badge and not to the icon, which
    // got its colour before.
    accent.setAlphaF(0.16);
    auto* badge = new Brutal({.child = icon,
                              .color = accent,
                              .radius = 14,
                              .depth = 0,
                              .border = 0,
                              .padding = QMarginsF(9, 9, 9, 9)});
    row->addWidget(badge, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(ui::label(title, 15.5, 900, &C::ink, 1));
    auto* sub = ui::label(subtitle, 12, 400, &C::ink3, 1);
    sub->setObjectName(QStringLiteral("fastSubtitle"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    // A row with nothing to offer loses its count but stays tappable; the next sheet then explains
    // what is missing.
    if (count >= 1) {
        auto* pill = new Tag({.text = QString::number(count) + QStringLiteral(" 个")});
        pill->setObjectName(QStringLiteral("fastCount"));
        row->addWidget(pill, 0, Qt::AlignVCenter);
    }
    row->addWidget(chevron(), 0, Qt::AlignVCenter);
    QPointer<FastChoiceSheet> self(this);
    auto* box = new Brutal({.child = content,
                            .color = &C::paper,
                            .radius = 18,
                            .depth = 3,
                            .border = 2,
                            .padding = QMarginsF(14, 12, 14, 12),
                            .onTap = [self, way, reason] {
                                // Starts the coroutine and lets it run on its own; choose() guards
                                // itself against the sheet closing meanwhile.
                                if (self) self->choose(way, reason);
                            }});
    box->setObjectName(QLatin1String(name));
    return box;
}

QCoro::Task<> FastChoiceSheet::choose(FastWay way, QString reason) {
    QPointer<FastChoiceSheet> self(this);
    // The official way closes the sheet at once. The other two need a signed-in user first.
    if (way != FastWay::Official) {
        // Stops a second tap from starting another login while one is pending.
        if (_asking) co_return;
        _asking = true;
        // Awaited apart.
        QCoro::Task<bool> login = requireLogin(this, reason);
        const bool signedIn = co_await std::move(login);
        // Must come before _asking is reset, since the members are gone with the sheet.
        if (!self) co_return;
        _asking = false;
        // A declined login leaves the sheet open, and with _asking cleared another way can be
        // chosen.
        if (!signedIn) co_return;
    }
    closeSheet(this, int(way));
}

OfficialSitesSheet::OfficialSitesSheet(QList<QJsonObject> links, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("officialSitesSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    heading(column, new LineIcon(kGlobe, {}, C::blue(), 24, 2), QStringLiteral("官网下载"),
            QStringLiteral("站长整理的官网或官方第三方下载地址。"));
    if (links.isEmpty())
        column->addWidget(emptyBox(QStringLiteral("这个项目暂时没有提供官网下载地址。"), "officialEmpty"));
    QPointer<OfficialSitesSheet> self(this);
    for (int i = 0; i < links.size(); ++i) {
        const QString url = json::str(links.at(i), QStringLiteral("url"));
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        // A link without a label is shown under the general title.
        texts->addWidget(
            ui::label(json::str(links.at(i), QStringLiteral("label"), QStringLiteral("官网下载")), 14.5, 800,
                      &C::ink, 1));
        texts->addWidget(ui::label(url, 12, 400, &C::ink3, 1));
        row->addLayout(texts, 1);
        row->addWidget(new LineIcon({kChevron}, {}, &C::ink3, 18, 2.4), 0, Qt::AlignVCenter);
        auto* box = new Brutal({.child = content,
                                .color = &C::paper,
                                .radius = 14,
                                .depth = 2.5,
                                .border = 2,
                                .padding = QMarginsF(14, 10, 14, 10),
                                .onTap = [self, i, url] {
                                    // The row number is the answer that manualOfficial() looks up
                                    // in its list. A row without an address does nothing when
                                    // tapped.
                                    if (self && !url.isEmpty()) closeSheet(self, i);
                                }});
        box->setObjectName(QStringLiteral("officialRow"));
        column->addWidget(box);
        column->addSpacing(8);
    }
}

// Keeps the page and the app record besides the sheet's own widgets, because getFast() goes on
// working with them after the sheet has closed.
NetdiskSheet::NetdiskSheet(QWidget* page, QJsonObject app, QList<Disk> offered, QList<Disk> missing,
                           QWidget* parent)
    : QWidget(parent), _page(page), _app(std::move(app)) {
    setObjectName(QStringLiteral("netdiskSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    heading(column, nullptr, QStringLiteral("网盘下载"), QStringLiteral("选择已提供的网盘备份。"));
    if (offered.isEmpty())
        column->addWidget(emptyBox(QStringLiteral("这个项目暂时没有网盘备份。"), "disksEmpty"));
    QPointer<NetdiskSheet> self(this);
    for (const Disk& d : offered) {
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new DiskGlyph(d.id, 44, true), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(ui::label(d.name, 15, 900, &C::ink, 1));
        if (!d.tagline.isEmpty()) texts->addWidget(ui::label(d.tagline, 12, 400, &C::ink3, 1));
        row->addLayout(texts, 1);
        row->addWidget(new LineIcon({kChevron}, {}, &C::ink3, 18, 2.4), 0, Qt::AlignVCenter);
        auto* box = new Brutal({.child = content,
                                .color = &C::paper,
                                .radius = 16,
                                .depth = 3,
                                .border = 2,
                                .padding = QMarginsF(12, 10, 14, 10),
                                .onTap = [self, d] {
                                    // The disk is captured by value, as the list it comes from
                                    // ends with the constructor.
                                    if (self) self->getFast(d);
                                }});
        box->setObjectName(QStringLiteral("disk_") + d.id);
        column->addWidget(box);
        column->addSpacing(8);
    }
    if (!missing.isEmpty()) {
        column->addSpacing(6);
        column->addWidget(ui::label(QStringLiteral("暂未提供"), 12, 800, &C::ink3, 1));
        column->addSpacing(6);
        auto* strip = new QWidget;
        auto* wrap = new QGridLayout(strip);
        wrap->setContentsMargins(0, 0, 0, 0);
        wrap->setSpacing(8);
        constexpr int kPerRow = 10;
        for (int i = 0; i < missing.size(); ++i) {
            auto* g = new DiskGlyph(missing.at(i).id, 27, false);
            g->setToolTip(missing.at(i).name);
            g->setObjectName(QStringLiteral("missingDisk"));
            // Fills the grid row by row: the glyph with index 12 goes to row 1, column 2.
            wrap->addWidget(g, i / kPerRow, i % kPerRow);
        }
        // The glyphs use columns 0 to 9; the empty column 10 takes the spare width and keeps them
        // together on the left.
        wrap->setColumnStretch(kPerRow, 1);
        column->addWidget(strip);
    }
    // A dead link can be reported only where at least one netdisk is offered.
    if (!offered.isEmpty()) {
        column->addSpacing(12);
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        row->addWidget(new LineIcon(kBrokenLink, {}, &C::ink3, 15, 2.2));
        row->addWidget(ui::label(QStringLiteral("链接失效了？反馈一下"), 12.5, 700, &C::ink3, 1));
        auto* report = new Brutal({.child = content,
                                   .color = ColorRef(QColor(Qt::transparent)),
                                   .radius = 10,
                                   .depth = 0,
                                   .border = 0,
                                   .padding = QMarginsF(8, 6, 8, 6),
                                   .onTap = [self] {
                                       if (self) closeSheet(self, kReport);
                                   }});
        report->setObjectName(QStringLiteral("disksReport"));
        column->addWidget(report, 0, Qt::AlignHCenter);
    }
}

// Fetches the link of one netdisk: login, request, then the sheet closes and the link opens on the
// page. Only one run at a time is allowed per sheet, through _busy.
QCoro::Task<> NetdiskSheet::getFast(Disk disk) {
    if (_busy) co_return;
    QPointer<NetdiskSheet> self(this);
    // Page and record are copied into the coroutine before the first wait, since the members
    // cannot be read once the sheet is destroyed.
    QPointer<QWidget> page = _page;
    const QJsonObject app = _app;
    _busy = true;
    // Awaited apart.
    QCoro::Task<bool> login = requireLogin(this);
    const bool signedIn = co_await std::move(login);
    // Released before the login result is tested, so that a declined login leaves the sheet
    // usable. It is set again for the request with no wait in between, so no tap can slip through.
    if (self) _busy = false;
    if (!signedIn) co_return;
    if (self) _busy = true;
    const QString path = QStringLiteral("/apps/%1/fast").arg(json::integer(app, QStringLiteral("id")));
    QJsonValue answer;
    // The error is carried out of the handler because C++ allows no co_await inside a catch block,
    // and the offer below has to be awaited.
    std::optional<ApiError> failure;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> request = Api::I().post(path, QJsonObject{{"disk", disk.id}});
        answer = co_await std::move(request);
    } catch (const ApiError& e) {
        failure = e;
    }
    if (self) _busy = false;
    if (failure) {
        if (!page) co_return;
        // Status 402 leads to the membership offer: the sheet closes first and the offer, with the
        // server's message, appears over the page. Other errors are shown on the sheet, which
        // stays open for another try; if it is already gone, they are not shown.
        if (failure->status == 402) {
            if (self) closeSheet(self);
            // Awaited apart.
            QCoro::Task<> offer = routes::vipUpsell(page, failure->message);
            co_await std::move(offer);
        } else if (self) {
            toast(self, failure->message);
        }
        co_return;
    }
    const QJsonValue status = answer.toObject().value(QLatin1String("status"));
    // The answer may carry a new membership status, which is passed on to the listeners at once.
    // Without such an object the known status stays.
    if (status.isObject()) Vip::status().setAndNotify(status.toObject());
    rememberChoice(app, disk.name);
    CatTalk::talk(QStringLiteral("链接拿到啦，记得先转存到自己的网盘哦 ⚡"), {.cool = 20, .zap = true});
    // From here on sheet and page are tested separately: closing the sheet early does not stop the
    // link from opening, as long as the page exists.
    if (self) closeSheet(self);
    if (!page) co_return;
    // Awaited apart.
    QCoro::Task<> leaving = openUrl(page, json::text(answer.toObject().value(QLatin1String("url"))));
    co_await std::move(leaving);
}

// Members are initialised in the order of their declaration, so _chosen must be declared before
// _providers. The other way round, the preselection would read a list that has already been moved
// from.
BrokenLinkSheet::BrokenLinkSheet(qint64 appId, QList<Disk> providers, QWidget* parent)
    : QWidget(parent),
      _appId(appId),
      _chosen(choices::preselectedDisk(providers)),
      _providers(std::move(providers)) {
    setObjectName(QStringLiteral("brokenLinkSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    heading(column, nullptr, QStringLiteral("反馈失效链接"), QStringLiteral("修好后会在「消息」里通知你"));
    // With no netdisk given the report is about the official download. There is nothing to pick,
    // and _chosen already holds "official" from preselectedDisk().
    if (_providers.isEmpty()) {
        auto* only = ui::label(QStringLiteral("官方下载 / 安装包链接"), 14, 800, &C::ink, 1);
        only->setObjectName(QStringLiteral("brokenOfficial"));
        column->addWidget(only);
    } else {
        auto* strip = new QWidget;
        auto* wrap = new QGridLayout(strip);
        wrap->setContentsMargins(0, 0, 0, 0);
        wrap->setSpacing(0);
        constexpr int kPerRow = 3;
        QPointer<BrokenLinkSheet> self(this);
        for (int i = 0; i < _providers.size(); ++i) {
            const Disk d = _providers.at(i);
            auto* chip = new PickChip({.label = d.name,
                                       .selected = d.id == _chosen,
                                       .onTap =
                                           [self, key = d.id] {
                                               if (self) self->choose(key);
                                           },
                                       .icon = new DiskGlyph(d.id, 18, true),
                                       .color = ColorRef::rgba(d.color)});
            chip->setObjectName(QStringLiteral("brokenChip_") + d.id);
            // Chips are added in the order of _providers, and choose() relies on equal indexes in
            // both lists.
            _chips << chip;
            wrap->addWidget(chip, i / kPerRow, i % kPerRow);
        }
        // Column 3 lies behind the three chip columns and takes the spare width.
        wrap->setColumnStretch(kPerRow, 1);
        column->addWidget(strip);
    }
    column->addSpacing(12);
    _note = new Field({.hint = QStringLiteral("补充说明（选填），如：提示分享已取消"), .maxLength = 100});
    _note->setObjectName(QStringLiteral("brokenNote"));
    column->addWidget(_note);
    column->addSpacing(14);
    QPointer<BrokenLinkSheet> self(this);
    column->addWidget(primaryPill(QStringLiteral("提交反馈"), "brokenSubmit", [self] {
        if (self) self->submit();
    }));
}

void BrokenLinkSheet::choose(const QString& key) {
    _chosen = key;
    // Setting the state of every chip, not just the tapped one, keeps a single choice: the chip
    // chosen before is switched off in the same pass.
    for (int i = 0; i < _chips.size(); ++i) _chips.at(i)->setSelected(_providers.at(i).id == key);
}

QCoro::Task<> BrokenLinkSheet::submit() {
    if (_busy) co_return;
    // Tested before _busy is set, so the missing choice can be made and the report sent right
    // after.
    if (_chosen.isEmpty()) {
        toast(this, QStringLiteral("选一下是哪个网盘"));
        co_return;
    }
    QPointer<BrokenLinkSheet> self(this);
    _busy = true;
    // The fields are read before the wait, so later typing does not change what is sent.
    const QJsonObject body{{"disk", _chosen}, {"note", _note->text().trimmed()}};
    QJsonValue answer;
    // A null string stands for success. The test below is isNull(), not isEmpty(), so a message
    // that is empty but not null still counts as a failure.
    QString failure;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> request = Api::I().post(QStringLiteral("/apps/%1/broken").arg(_appId), body);
        answer = co_await std::move(request);
    } catch (const ApiError& e) {
        failure = e.message;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Must precede the reset of _busy, which belongs to the sheet.
    if (!self) co_return;
    _busy = false;
    if (!failure.isNull()) {
        // The sheet stays open after a failure, with choice and note kept for another try.
        toast(self, failure);
        co_return;
    }
    // Answers true unless the server's "dup" is exactly true; a missing "dup" therefore counts as
    // a new report. broken() picks its toast by this value.
    closeSheet(self, answer.toObject().value(QLatin1String("dup")) != QJsonValue(true));
}
