#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

// The me page's entries to account screens that are not built yet; each makes a marked
// stand-in until its screen replaces it here.
QWidget* favsPage();
// The browsing history over "bv_seen".
QWidget* historyPage();
// The donation sheet; completes when it has closed.
QCoro::Task<> openDonations(QWidget* context);
