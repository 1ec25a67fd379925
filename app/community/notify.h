#pragma once

#include "ui/placeholder_page.h"

// Placeholder until the notification switches are built; pushed from the shell's menu.
class NotifySettingsPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit NotifySettingsPage(QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("通知设置"), true, parent) {}
};
