#pragma once

#include "ui/placeholder_page.h"

// Placeholder until the accelerator screen is built; tab 2 of the shell.
class AcceleratorPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit AcceleratorPage(QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("加速服务"), false, parent) {}
};
