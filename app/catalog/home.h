#pragma once

#include "ui/placeholder_page.h"

// Placeholder until the home page is built; tab 0 of the shell.
class HomePage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit HomePage(QWidget* parent = nullptr) : PlaceholderPage(QStringLiteral("发现"), false, parent) {}
};
