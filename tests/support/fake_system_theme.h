#pragma once

#include "platform/system_theme.h"

// A platform light/dark setting that tests switch by hand. Installs itself while it lives.
class FakeSystemTheme : public SystemTheme {
    Q_OBJECT
public:
    explicit FakeSystemTheme(bool dark = false) : _dark(dark) { SystemTheme::setCurrent(this); }
    ~FakeSystemTheme() override { SystemTheme::setCurrent(nullptr); }

    bool isDark() const override { return _dark; }
    void setDark(bool dark) {
        if (dark == _dark) return;
        _dark = dark;
        Q_EMIT changed();
    }

private:
    bool _dark;
};
