/*
 * Resolves the theme mode to a dark flag, fills the shared palette from it, and picks text colours
 * by background luminance. Flag and palette follow a changed mode only once resolve() runs.
 */
#include "core/theme.h"

#include "platform/system_theme.h"

#include <cmath>

namespace {

bool gDark = false;

double linearChannel(double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double C::luminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) +
           0.0722 * linearChannel(rgb.blueF());
}

QColor C::fgOn(const QColor& background) {
    return fgOnLuminance(luminance(background));
}

QColor C::fgOnLuminance(double luminance) {
    // Of the fixed accents, kYellow has a luminance near 0.63 and gets dark text, while kBlue,
    // near 0.16, gets white.
    return luminance > 0.45 ? QColor::fromRgba(0xFF15171C) : QColor::fromRgba(0xFFFFFFFF);
}

void C::assign(bool dark) {
    bg = QColor::fromRgba(dark ? 0xFF111318 : 0xFFF4F1E8);
    paper = QColor::fromRgba(dark ? 0xFF1C1F27 : 0xFFFFFDF7);
    ink = QColor::fromRgba(dark ? 0xFFF2EFE6 : 0xFF15171C);
    ink2 = QColor::fromRgba(dark ? 0xFFB9BCC4 : 0xFF4A4F5A);
    ink3 = QColor::fromRgba(dark ? 0xFF7C808A : 0xFF8A8F98);
    line = QColor::fromRgba(dark ? 0xFF000000 : 0xFF15171C);
    blueSoft = QColor::fromRgba(dark ? 0xFF1B2B47 : 0xFFD6E8FF);
}

Observable<QString>& ThemeCtl::mode() {
    static Observable<QString> value(QStringLiteral("system"));
    return value;
}

bool ThemeCtl::dark() {
    return gDark;
}

bool ThemeCtl::resolve() {
    const QString m = mode().value();
    // The platform is asked only in "system" mode; a text that is neither "dark" nor "system"
    // counts as light.
    const bool dark =
        m == QLatin1String("dark") || (m == QLatin1String("system") && SystemTheme::current().isDark());
    gDark = dark;
    C::assign(dark);
    return dark;
}
