#pragma once

#include "ui/placeholder_page.h"

// Placeholder until the me page is built; tab 4 of the shell.
class MePage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit MePage(QWidget* parent = nullptr) : PlaceholderPage(QStringLiteral("我的"), false, parent) {}
};
