#pragma once

#include "ui/placeholder_page.h"

// Placeholder until the trend page is built; tab 1 of the shell.
class TrendPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit TrendPage(QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("开源趋势"), false, parent) {}
};
