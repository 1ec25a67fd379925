#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

// The me page's entries to account screens that are not built yet; each makes a marked
// stand-in until its screen replaces it here.
QWidget* favsPage();
// The browsing history over "bv_seen".
QWidget* historyPage();
// The donations: sign-in, the treats' sheet and the cashier; completes when they are done.
QCoro::Task<> openDonations(QWidget* context);
