#pragma once

#include "core/share_data.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// The screens one feature opens in another. The feature that owns a screen fills its entry
// at start-up; an entry nobody filled makes a marked stand-in page, so a caller never has to
// know whether the screen is built. Each maker returns a new page for a navigator.
namespace routes {

using AppPage = std::function<QWidget*(qint64 id, QJsonObject seed)>;
using MemberPage = std::function<QWidget*(QString id, QString name)>;
// One community topic by its id.
using TopicPage = std::function<QWidget*(qint64 id)>;
using ArticlePage = std::function<QWidget*(QJsonObject article)>;
// The list of all articles.
using ArticleList = std::function<QWidget*()>;
using VipPage = std::function<QWidget*()>;
// The user agreement (terms) or the privacy policy.
using LegalPage = std::function<QWidget*(bool terms)>;
using InAppWebPage = std::function<QWidget*(QString url, QString title)>;
// The signed-in user's own topics; the notification inbox and its switches; the
// administrator console.
using PlainPage = std::function<QWidget*()>;
// The compose sheet opened on a board ("feedback" for the feedback entry of the me page).
using ComposeSheet = std::function<void(QWidget* context, QString board)>;
// A drawing for the kit's empty states, `size` wide.
using SleepingCat = std::function<QWidget*(double size)>;

// What a screen asks the download centre for: the file name to save under, the primary
// address, further addresses in order, the expected size (0 = not given).
struct FileDownload {
    QString name;
    QString url;
    std::optional<qint64> appId = std::nullopt;
    QStringList fallbackUrls = {};
    qint64 size = 0;
    QString sourceVersion = {};
};
// Starts a download with its duplicate check and progress sheet; completes when the sheet
// (or the duplicate dialog) has closed and any follow-up page has been pushed.
using DownloadFile = std::function<QCoro::Task<>(QWidget* context, FileDownload file)>;
// The leave-the-app sheet for an outside address, naming the target when a title is given;
// completes when it has been handled.
using OpenUrl = std::function<QCoro::Task<>(QWidget* context, QString url, std::optional<QString> title)>;
// The share sheet of one thing; completes when it closes.
using OpenShare = std::function<QCoro::Task<>(QWidget* context, ShareData data)>;

// The membership offer shown when the backend refused for want of membership, with the
// backend's message; completes when it has closed.
using VipUpsell = std::function<QCoro::Task<>(QWidget* context, QString message)>;

// The full-screen picture viewer at `index`; returns once it is shown.
using ShowShots = std::function<void(QWidget* context, QStringList urls, int index)>;

void setAppPage(AppPage make);
void setMemberPage(MemberPage make);
void setTopicPage(TopicPage make);
void setArticlePage(ArticlePage make);
void setArticleList(ArticleList make);
void setVipPage(VipPage make);
void setLegalPage(LegalPage make);
void setInAppWebPage(InAppWebPage make);
void setSleepingCat(SleepingCat make);
void setMyTopicsPage(PlainPage make);
void setNotificationsPage(PlainPage make);
void setNotifySettingsPage(PlainPage make);
void setAdminHome(PlainPage make);
void setDownloadManagerPage(PlainPage make);
void setAcceleratorPage(PlainPage make);
void setComposeSheet(ComposeSheet open);
void setDownloadFile(DownloadFile start);
void setOpenUrl(OpenUrl open);
void setOpenShare(OpenShare open);
void setShowShots(ShowShots show);
void setVipUpsell(VipUpsell show);

QWidget* appPage(qint64 id, QJsonObject seed);
QWidget* memberPage(QString id, QString name);
QWidget* topicPage(qint64 id);
QWidget* articlePage(QJsonObject article);
QWidget* articleList();
QWidget* vipPage();
QWidget* legalPage(bool terms);
QWidget* inAppWebPage(QString url, QString title);
QWidget* myTopicsPage();
QWidget* notificationsPage();
QWidget* notifySettingsPage();
QWidget* adminHome();
// The download manager and the accelerator as pages pushed over a tab (with a back button).
QWidget* downloadManagerPage();
QWidget* acceleratorPage();
// Pushes a marked stand-in on the context's navigator when no feature composes.
void composeSheet(QWidget* context, QString board);
// nullptr when no feature draws one.
QWidget* sleepingCat(double size);
// Does nothing when no feature downloads.
QCoro::Task<> downloadFile(QWidget* context, FileDownload file);
// Copies the address with a toast when no feature shows the sheet.
QCoro::Task<> openUrl(QWidget* context, QString url, std::optional<QString> title = std::nullopt);
// Does nothing when no feature shares.
QCoro::Task<> openShare(QWidget* context, ShareData data);
// Does nothing when no feature shows pictures.
void showShots(QWidget* context, QStringList urls, int index);
// Toasts the message when no feature shows the offer.
QCoro::Task<> vipUpsell(QWidget* context, QString message);

}  // namespace routes
