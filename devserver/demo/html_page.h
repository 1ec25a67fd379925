#pragma once

#include "lib/dev_server.h"

#include <QString>

// The small web pages of the demo's stand-ins for outside services (sign-in, cashier).
namespace dev {

// A page with `title` (escaped here) as its heading above `inner` (already HTML).
QString htmlPage(const QString& title, const QString& inner);
Response html(const QString& page, int status = 200);

}  // namespace dev
