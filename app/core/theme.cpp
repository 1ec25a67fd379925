/*
 * Turns colours into luminance and contrast, picks readable text colours from them, and switches
 * the palette between its light and dark sets. ThemeCtl::resolve is the entry point: it reads the
 * mode, stores the result in gDark and passes the same flag to C::assign, so the flag and the
 * colours change together. No widget is repainted from here.
 */
#include "core/theme.h"

#include "platform/system_theme.h"

#include <algorithm>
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

double C::contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05
    // keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor C::fgOn(const QColor& background) {
    return fgOnLuminance(luminance(background));
}

QColor C::fgOnLuminance(double luminance) {
    // kYellow has a luminance of about 0.63 and gets the dark ink; kBlue, at about 0.16, gets
    // white.
    return luminance > 0.45 ? QColor::fromRgba(0xFF15171C) : QColor::fromRgba(0xFFFFFFFF);
}

void C::assign(bool dark) {
    bg = QColor::fromRgba(dark ? 0xFF111318 : 0xFFF4F1E8);
    paper = QColor::fromRgba(dark ? 0xFF1C1F27 : 0xFFFFFDF7);
    ink = QColor::fromRgba(dark ? 0xFFF2EFE6 : 0xFF15171C);
    ink2 = QColor::fromRgba(dark ? 0xFFB9BCC4 : 0xFF4A4F5A);
    // Tertiary text still reads at 4.5:1 on every fill of its set.
    ink3 = QColor::fromRgba(dark ? 0xFF8E939E : 0xFF63666D);
    line = QColor::fromRgba(dark ? 0xFF000000 : 0xFF15171C);
    blueSoft = QColor::fromRgba(dark ? 0xFF1B2B47 : 0xFFD6E8FF);
    blueText = QColor::fromRgba(dark ? 0xFF5AA2FF : 0xFF0B6BD8);
    yellowText = QColor::fromRgba(dark ? 0xFFFFC93C : 0xFF8A6100);
    edge = QColor::fromRgba(dark ? 0xFF8E939E : 0xFF15171C);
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
    // The platform is asked only in "system" mode; a value that is neither "dark" nor "system"
    // resolves to light.
    const bool dark =
        m == QLatin1String("dark") || (m == QLatin1String("system") && SystemTheme::current().isDark());
    gDark = dark;
    C::assign(dark);
    return dark;
}
