#pragma once

#include "core/observable.h"

#include <QColor>
#include <QString>

// The palette every screen paints with. Its colours switch as a whole between the
// light and the dark set in ThemeCtl::resolve; widgets read them at paint time.
class C {
public:
    C() = delete;

    static inline QColor bg = QColor::fromRgba(0xFFF4F1E8);
    static inline QColor paper = QColor::fromRgba(0xFFFFFDF7);
    static inline QColor ink = QColor::fromRgba(0xFF15171C);
    static inline QColor ink2 = QColor::fromRgba(0xFF4A4F5A);
    static inline QColor ink3 = QColor::fromRgba(0xFF63666D);
    static inline QColor line = QColor::fromRgba(0xFF15171C);
    static inline QColor blueSoft = QColor::fromRgba(0xFFD6E8FF);
    // Readable forms of the accents for text and outlines on the page and its cards.
    static inline QColor blueText = QColor::fromRgba(0xFF0B6BD8);
    static inline QColor yellowText = QColor::fromRgba(0xFF8A6100);
    // The outline of a control or panel that must stand out from what is behind it, a
    // dimmed page included (black outlines vanish on the dark set).
    static inline QColor edge = QColor::fromRgba(0xFF15171C);

    // Fixed accents: the same in both modes, not part of the switching set.
    static constexpr QRgb kBlue = 0xFF0B6BD8;
    static constexpr QRgb kCoral = 0xFFFF6B5B;
    static constexpr QRgb kTeal = 0xFF00BFA6;
    static constexpr QRgb kYellow = 0xFFFFC93C;
    static constexpr QRgb kLaunchBg = 0xFFFFFCF5;

    static QColor blue() { return QColor::fromRgba(kBlue); }
    static QColor coral() { return QColor::fromRgba(kCoral); }
    static QColor teal() { return QColor::fromRgba(kTeal); }
    static QColor yellow() { return QColor::fromRgba(kYellow); }

    // Text colour readable on `background`, independent of the theme mode.
    static QColor fgOn(const QColor& background);
    static QColor fgOnLuminance(double luminance);
    // Standard sRGB relative luminance, 0 (black) to 1 (white).
    static double luminance(const QColor& color);
    // The contrast ratio of two opaque colours, 1 to 21.
    static double contrast(const QColor& a, const QColor& b);

    // Assigns all switching colours from one set.
    static void assign(bool dark);
};

// Named metrics shared by the screens (logical pixels): the hard-shadow box's defaults.
namespace Metrics {
inline constexpr double kBoxRadius = 18;
inline constexpr double kBoxDepth = 3;
inline constexpr double kBoxBorder = 2;
inline constexpr double kPillHeight = 43;
}  // namespace Metrics

// The user's theme mode and its resolution against the platform's brightness.
class ThemeCtl {
public:
    ThemeCtl() = delete;

    // "system" (initial), "light" or "dark".
    static Observable<QString>& mode();
    // The resolved flag; written only by resolve().
    static bool dark();
    // Resolves the mode, stores the flag and reassigns C. Rebuilding is the caller's job.
    static bool resolve();
};
