/*
 * Gives composeSheet() an empty body, so a call returns at once and onDone never runs.
 */
#include "community/community.h"

void composeSheet(QWidget*, QString, std::function<void()>, bool) {}
