#pragma once

#include <QObject>

// The platform's light/dark setting. `changed` fires when the platform switches.
class SystemTheme : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isDark() const = 0;

    // The one in use: the Qt implementation unless a test installed its own.
    static SystemTheme& current();
    // Installs `theme` (not owned; nullptr restores the Qt implementation).
    static void setCurrent(SystemTheme* theme);

Q_SIGNALS:
    void changed();
};

// Reads the setting through Qt where it reports one, else through a small stand-in.
class QtSystemTheme : public SystemTheme {
    Q_OBJECT
public:
    explicit QtSystemTheme(QObject* parent = nullptr);
    bool isDark() const override;

private:
    bool _dark = false;
    void refresh();
};
