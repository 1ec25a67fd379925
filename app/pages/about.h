#pragma once

#include "pages/placeholder_page.h"

// Placeholder until the about page is built; pushed from the shell's help menu.
class AboutPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit AboutPage(QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("关于Brivane"), true, parent) {}
};
