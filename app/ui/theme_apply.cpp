/*
 * Turns the palette C into the look of the whole application: a QPalette and a style sheet for
 * what Qt draws itself, plus a font. buildTheme() gathers them from C as it stands at that moment,
 * and applyTheme() installs them and asks for a repaint. scheduleThemeApply() puts that off to the
 * event loop and folds repeated requests into one.
 */
#include "ui/theme_apply.h"

#include "core/theme.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

// Multiplies `alpha` with the colour's own, so an opaque colour at 0.22 ends in 0.220.
// QString::number ignores the locale, which keeps the decimal point that the style sheet syntax
// needs.
QString rgba(const QColor& c, double alpha = 1.0) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF() * alpha, 'f', 3));
}

QString styleSheetFor() {
    const QColor blue = C::blue();
    QString sheet = QStringLiteral(
        "QToolTip { color: %1; background-color: %2; border: 1px solid %3; border-radius: 6px; padding: 4px "
        "8px; }\n"
        "QAbstractScrollArea { border: none; }\n"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }\n"
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }\n"
        "QScrollBar::handle { background: %4; border-radius: 3px; margin: 2px; }\n"
        "QScrollBar::handle:hover { background: %5; }\n"
        "QScrollBar::handle:vertical { min-height: 32px; }\n"
        "QScrollBar::handle:horizontal { min-width: 32px; }\n"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; "
        "}\n"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n"
        "QLineEdit, QTextEdit, QPlainTextEdit, QTextBrowser { selection-background-color: %6; "
        "selection-color: "
        "#ffffff; }\n"
        "QMenu { background-color: %2; color: %1; border: 2px solid %3; padding: 6px; }\n"
        "QMenu::item { padding: 6px 16px; }\n"
        "QMenu::item:selected { background-color: %7; color: %1; }\n");
    // The arguments fill %1 to %7 by position, so their order must follow the sheet: text,
    // background, outline, scroll handle, hovered handle, selection, selected menu item.
    return sheet.arg(rgba(C::ink), rgba(C::paper), rgba(C::line), rgba(C::ink, 0.22), rgba(C::ink, 0.4),
                     rgba(blue), rgba(C::blueSoft));
}

QPalette paletteFor() {
    QPalette pal;
    const QColor blue = C::blue();
    const QColor white(Qt::white);
    pal.setColor(QPalette::Window, C::bg);
    pal.setColor(QPalette::WindowText, C::ink);
    pal.setColor(QPalette::Base, C::paper);
    pal.setColor(QPalette::AlternateBase, C::bg);
    pal.setColor(QPalette::Text, C::ink);
    pal.setColor(QPalette::Button, C::paper);
    pal.setColor(QPalette::ButtonText, C::ink);
    pal.setColor(QPalette::BrightText, white);
    pal.setColor(QPalette::ToolTipBase, C::paper);
    pal.setColor(QPalette::ToolTipText, C::ink);
    pal.setColor(QPalette::PlaceholderText, C::ink3);
    pal.setColor(QPalette::Highlight, blue);
    pal.setColor(QPalette::HighlightedText, white);
    pal.setColor(QPalette::Link, blue);
    pal.setColor(QPalette::LinkVisited, blue);
    pal.setColor(QPalette::Light, C::paper);
    pal.setColor(QPalette::Midlight, C::blueSoft);
    pal.setColor(QPalette::Mid, C::ink3);
    pal.setColor(QPalette::Dark, C::ink2);
    pal.setColor(QPalette::Shadow, C::line);
    // The calls above set a role for all colour groups at once, so the disabled colours have to
    // come after them or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, C::ink3);
    return pal;
}

}  // namespace

QStringList themeFontFamilies() {
    return {QStringLiteral("HarmonyOS Sans SC"), QStringLiteral("PingFang SC"),
            QStringLiteral("Noto Sans SC"), QStringLiteral("sans-serif")};
}

AppTheme buildTheme() {
    AppTheme theme;
    theme.dark = ThemeCtl::dark();
    theme.palette = paletteFor();
    // Starts from the font in use, so its size and weight carry over and only the families and the
    // style hint are replaced.
    theme.font = QApplication::font();
    theme.font.setFamilies(themeFontFamilies());
    theme.font.setStyleHint(QFont::SansSerif);
    theme.styleSheet = styleSheetFor();
    return theme;
}

void applyTheme() {
    // Null without an application object, or with one that has no widgets; there is nothing to
    // style then.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    const AppTheme theme = buildTheme();
    // Palette and font go in before the sheet, so the re-polish it sets off already works with the
    // new values.
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    // Setting the sheet re-polishes every widget; the repaint makes widgets that paint
    // from C pick up the new colours.
    app->setStyleSheet(theme.styleSheet);
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* w : widgets) w->update();
}

void scheduleThemeApply() {
    static bool pending = false;
    if (pending) return;
    pending = true;
    // With qApp as the context, the call is dropped if the application object goes first.
    QTimer::singleShot(0, qApp, [] {
        // Cleared before the work, so a request made while the theme is being applied schedules
        // another pass instead of being lost.
        pending = false;
        applyTheme();
    });
}
