#include "platform/system_theme.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>
#include <QTimer>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace {

SystemTheme* gInstalled = nullptr;

}  // namespace

SystemTheme& SystemTheme::current() {
    if (gInstalled) return *gInstalled;
    static QtSystemTheme* qt = new QtSystemTheme(qApp);
    return *qt;
}

void SystemTheme::setCurrent(SystemTheme* theme) {
    gInstalled = theme;
}

QtSystemTheme::QtSystemTheme(QObject* parent) : SystemTheme(parent) {
    refresh();
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (qGuiApp)
        connect(qGuiApp->styleHints(), &QStyleHints::colorSchemeChanged, this, &QtSystemTheme::refresh);
#elif defined(Q_OS_WIN)
    // This Qt does not report the switch on Windows: look at the setting now and then.
    auto* poll = new QTimer(this);
    poll->setInterval(5000);
    connect(poll, &QTimer::timeout, this, &QtSystemTheme::refresh);
    poll->start();
#endif
}

bool QtSystemTheme::isDark() const {
    return _dark;
}

void QtSystemTheme::refresh() {
    bool dark = false;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (qGuiApp) dark = qGuiApp->styleHints()->colorScheme() == Qt::ColorScheme::Dark;
#elif defined(Q_OS_WIN)
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    dark = personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
#else
    // Stand-in: the desktop's own palette, read once before the application installs its
    // palette (the first resolve happens at start, before the theme is applied).
    if (qGuiApp) dark = qGuiApp->palette().color(QPalette::Window).lightness() < 128;
#endif
    if (dark == _dark) return;
    _dark = dark;
    Q_EMIT changed();
}
