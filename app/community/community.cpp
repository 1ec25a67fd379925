/*
 * Two pages that each wrap a single topic feed filling them edge to edge. The community page uses
 * the default arguments, the other passes a user and a title; fill() puts the feed into the page's
 * layout.
 */
#include "community/community.h"

#include "community/topic_feed.h"

#include <QVBoxLayout>

namespace {

TopicFeed* fill(QWidget* page, TopicFeedArgs args) {
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* feed = new TopicFeed(std::move(args));
    lay->addWidget(feed);
    return feed;
}

}  // namespace

CommunityPage::CommunityPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("communityPage"));
    _feed = fill(this, {});
}

MyTopicsPage::MyTopicsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("myTopicsPage"));
    _feed = fill(this, {.user = QStringLiteral("me"), .title = QStringLiteral("我的帖子")});
}
