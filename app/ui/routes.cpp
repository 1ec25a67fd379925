#include "ui/routes.h"

#include "ui/navigator.h"
#include "ui/placeholder_page.h"
#include "ui/toast.h"

#include <QClipboard>
#include <QGuiApplication>

namespace routes {
namespace {

// Entries start as empty std::functions, which test false. The openers check for that first,
// because calling an empty one throws.
struct Table {
    AppPage app;
    MemberPage member;
    TopicPage topic;
    ArticlePage article;
    ArticleList articles;
    VipPage vip;
    LegalPage legal;
    InAppWebPage web;
    SleepingCat cat;
    PlainPage myTopics;
    PlainPage notifications;
    PlainPage notifySettings;
    PlainPage admin;
    PlainPage downloadManager;
    PlainPage accelerator;
    ComposeSheet compose;
    DownloadFile download;
    ShowShots shots;
    OpenUrl url;
    OpenShare share;
    VipUpsell upsell;
};

Table& table() {
    // Built on first use, so a setter that runs during static initialisation still finds the table
    // ready.
    static Table t;
    return t;
}

QWidget* standIn(QString title, const char* objectName) {
    auto* page = new PlaceholderPage(std::move(title), true);
    page->setObjectName(QLatin1String(objectName));
    return page;
}

// A task that is already complete when returned, for openers that are not coroutines but must give
// the caller something to await.
QCoro::Task<> nothing() {
    co_return;
}

}  // namespace

// As with the other setters, a second call replaces the first, and an empty function brings the
// fallback back.
void setAppPage(AppPage make) {
    table().app = std::move(make);
}
void setMemberPage(MemberPage make) {
    table().member = std::move(make);
}
void setTopicPage(TopicPage make) {
    table().topic = std::move(make);
}
void setArticlePage(ArticlePage make) {
    table().article = std::move(make);
}
void setArticleList(ArticleList make) {
    table().articles = std::move(make);
}
void setLegalPage(LegalPage make) {
    table().legal = std::move(make);
}

void setVipPage(VipPage make) {
    table().vip = std::move(make);
}
void setInAppWebPage(InAppWebPage make) {
    table().web = std::move(make);
}
void setSleepingCat(SleepingCat make) {
    table().cat = std::move(make);
}
// The PlainPage setters take the same type, so the compiler cannot tell when a maker goes into the
// wrong entry.
void setMyTopicsPage(PlainPage make) {
    table().myTopics = std::move(make);
}
void setNotificationsPage(PlainPage make) {
    table().notifications = std::move(make);
}
void setNotifySettingsPage(PlainPage make) {
    table().notifySettings = std::move(make);
}
void setAdminHome(PlainPage make) {
    table().admin = std::move(make);
}
void setDownloadManagerPage(PlainPage make) {
    table().downloadManager = std::move(make);
}
void setAcceleratorPage(PlainPage make) {
    table().accelerator = std::move(make);
}
void setComposeSheet(ComposeSheet open) {
    table().compose = std::move(open);
}
void setDownloadFile(DownloadFile start) {
    table().download = std::move(start);
}
void setOpenUrl(OpenUrl open) {
    table().url = std::move(open);
}
void setOpenShare(OpenShare open) {
    table().share = std::move(open);
}
void setShowShots(ShowShots show) {
    table().shots = std::move(show);
}
void setVipUpsell(VipUpsell show) {
    table().upsell = std::move(show);
}

QWidget* appPage(qint64 id, QJsonObject seed) {
    if (table().app) return table().app(id, std::move(seed));
    return standIn(QStringLiteral("应用详情"), "detailPage");
}

QWidget* memberPage(QString id, QString name) {
    if (table().member) return table().member(std::move(id), std::move(name));
    return standIn(QStringLiteral("个人主页"), "userPage");
}

QWidget* topicPage(qint64 id) {
    if (table().topic) return table().topic(id);
    return standIn(QStringLiteral("帖子"), "topicPage");
}

QWidget* articlePage(QJsonObject article) {
    if (table().article) return table().article(article);
    // Titled from the article itself; a missing title, or one that is not a string, gives an empty
    // heading.
    return standIn(article.value(QLatin1String("title")).toString(), "articlePage");
}

QWidget* articleList() {
    if (table().articles) return table().articles();
    return standIn(QStringLiteral("Brivane文章"), "articlesPage");
}

QWidget* vipPage() {
    if (table().vip) return table().vip();
    return standIn(QStringLiteral("会员中心"), "vipPage");
}

QWidget* legalPage(bool terms) {
    if (table().legal) return table().legal(terms);
    return standIn(terms ? QStringLiteral("用户协议") : QStringLiteral("隐私政策"), "legalPage");
}

QWidget* inAppWebPage(QString url, QString title) {
    if (table().web) return table().web(std::move(url), std::move(title));
    return standIn(std::move(title), "webPage");
}

QWidget* myTopicsPage() {
    if (table().myTopics) return table().myTopics();
    return standIn(QStringLiteral("我的帖子"), "myTopicsPage");
}

QWidget* notificationsPage() {
    if (table().notifications) return table().notifications();
    return standIn(QStringLiteral("消息"), "notificationsPage");
}

QWidget* notifySettingsPage() {
    if (table().notifySettings) return table().notifySettings();
    return standIn(QStringLiteral("通知设置"), "notifySettingsPage");
}

QWidget* adminHome() {
    if (table().admin) return table().admin();
    return standIn(QStringLiteral("管理后台"), "adminHome");
}

QWidget* downloadManagerPage() {
    if (table().downloadManager) return table().downloadManager();
    return standIn(QStringLiteral("下载管理"), "downloadManagerPage");
}

QWidget* acceleratorPage() {
    if (table().accelerator) return table().accelerator();
    return standIn(QStringLiteral("加速服务"), "acceleratorPage");
}

void composeSheet(QWidget* context, QString board) {
    if (table().compose) {
        table().compose(context, std::move(board));
        return;
    }
    // The null check keeps Navigator::of() from being asked about no widget. Without a navigator
    // nothing opens, and the task from push() is not awaited, so this returns while the page is
    // still open.
    if (Navigator* nav = context ? Navigator::of(context) : nullptr)
        nav->push(
            standIn(board == QLatin1String("feedback") ? QStringLiteral("意见反馈") : QStringLiteral("发帖"),
                    "composeSheet"),
            slide());
}

QWidget* sleepingCat(double size) {
    return table().cat ? table().cat(size) : nullptr;
}

QCoro::Task<> downloadFile(QWidget* context, FileDownload file) {
    // This is not a coroutine: the feature's own task goes straight to the caller, who awaits it.
    if (table().download) return table().download(context, std::move(file));
    return nothing();
}

QCoro::Task<> openUrl(QWidget* context, QString url, std::optional<QString> title) {
    if (table().url) return table().url(context, std::move(url), std::move(title));
    // The address was moved only on the path that has returned, so it is still whole here. The
    // title is not used, and the task returned below does not wait for the toast.
    QGuiApplication::clipboard()->setText(url);
    toast(context, QStringLiteral("链接已复制"));
    return nothing();
}

QCoro::Task<> openShare(QWidget* context, ShareData data) {
    if (table().share) return table().share(context, std::move(data));
    return nothing();
}

void showShots(QWidget* context, QStringList urls, int index) {
    if (table().shots) table().shots(context, std::move(urls), index);
}

QCoro::Task<> vipUpsell(QWidget* context, QString message) {
    if (table().upsell) return table().upsell(context, std::move(message));
    // The task carries no result, so the caller cannot learn from it whether the offer or just
    // this toast was shown.
    toast(context, message);
    return nothing();
}

}  // namespace routes
