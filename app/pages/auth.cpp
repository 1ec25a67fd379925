/*
 * Answers from Api's login state, asked again after awaiting showLoginSheet, which completes at
 * once.
 */
#include "pages/auth.h"

#include "core/api.h"

QCoro::Task<> showLoginSheet(QWidget*, QString) {
    co_return;
}

QCoro::Task<bool> requireLogin(QWidget* context, QString reason) {
    if (Api::I().loggedIn()) co_return true;
    co_await showLoginSheet(context, reason);
    co_return Api::I().loggedIn();
}
