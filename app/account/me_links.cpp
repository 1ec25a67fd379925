/*
 * Forwards each call to the screen or flow behind it, so callers need none of those headers.
 */
#include "account/me_links.h"

#include "account/favs.h"
#include "account/local_list.h"
#include "account/support.h"

QWidget* favsPage() {
    return new FavsPage;
}

QWidget* historyPage() {
    return makeHistoryPage();
}

QCoro::Task<> openDonations(QWidget* context) {
    // Awaited apart.
    QCoro::Task<> flow = openSupport(context);
    co_await std::move(flow);
}
