#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

// The me page's entries to other account screens.
// The favourites with their folders on this machine.
QWidget* favsPage();
// The browsing history over "bv_seen".
QWidget* historyPage();
// The donations: sign-in, the treats' sheet and the cashier; completes when they are done.
QCoro::Task<> openDonations(QWidget* context);
