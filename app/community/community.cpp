#include "pages/community.h"

void composeSheet(QWidget*, QString, std::function<void()>, bool) {}
