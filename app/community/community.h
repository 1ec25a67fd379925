#pragma once

#include "ui/placeholder_page.h"

#include <functional>

// Placeholder until the community screen is built; tab 3 of the shell.
class CommunityPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit CommunityPage(QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("社区"), false, parent) {}
};

// Placeholder until the compose sheet is built: opens nothing yet.
void composeSheet(QWidget* context, QString board = {}, std::function<void()> onDone = {},
                  bool project = false);
