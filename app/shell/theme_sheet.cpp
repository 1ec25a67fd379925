/*
 * Builds the appearance sheet, a row of tappable theme tiles, and carries a choice through to the
 * running look. pickTheme hands themePanel to showSheet and completes when the sheet does. A tap
 * closes the sheet and then starts chooseTheme, which runs setThemeMode without the tile waiting
 * for it. The mode lives in ThemeCtl, which the panel reads once while building to mark the active
 * tile, so an open panel does not follow later changes.
 */
#include "shell/theme_sheet.h"

#include "core/api.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/theme.h"
#include "ui/elided_label.h"
#include "ui/sheet.h"
#include "ui/theme_apply.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

namespace {

constexpr int kBorder = 2;
constexpr QRgb kLightStripe = 0xFFF4F1E8;
constexpr QRgb kLightPill = 0xFF15171C;
constexpr QRgb kDarkStripe = 0xFF111318;
constexpr QRgb kDarkPill = 0xFFF2EFE6;
constexpr QRgb kAccentPill = C::kBlue;
constexpr QRgb kAccentOnDark = 0xFF1C1F27;
constexpr QRgb kAccentOnLight = 0xFFFFFDF7;

// The order here is the order of the tiles. The first string of a pair is the key that is
// compared, stored and passed to ThemeSwatch; the second is only the label.
const QList<QPair<QString, QString>>& themeChoices() {
    static const QList<QPair<QString, QString>> choices = {
        {QStringLiteral("system"), QStringLiteral("跟随系统")},
        {QStringLiteral("light"), QStringLiteral("浅色")},
        {QStringLiteral("dark"), QStringLiteral("深色")},
    };
    return choices;
}

// The tile does not wait for the change; a failure to store the mode changes nothing more.
QCoro::Task<> chooseTheme(QString mode) {
    // The tile drops the returned task, so an exception leaving here would reach nobody; it ends
    // in this handler instead.
    try {
        // Awaited apart.
        QCoro::Task<> change = setThemeMode(mode);
        co_await std::move(change);
    } catch (const std::exception&) {
    }
}

QWidget* themePanel(QWidget* panel) {
    auto* root = new QWidget;
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = new ElidedLabel(QStringLiteral("外观"));
    title->setFontPx(19, 900);
    title->setColor(&C::ink);
    column->addWidget(title);
    column->addSpacing(12);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString current = ThemeCtl::mode().value();
    // The tap handlers outlive this call, and the guarded pointer turns null if the panel is
    // destroyed, so closeSheet is then skipped while the mode is still set.
    QPointer<QWidget> context(panel);
    for (const auto& [key, label] : themeChoices()) {
        const bool active = key == current;
        auto* inner = new QWidget;
        auto* tileColumn = new QVBoxLayout(inner);
        tileColumn->setContentsMargins(0, 0, 0, 0);
        tileColumn->setSpacing(0);
        tileColumn->addWidget(new ThemeSwatch(key), 0, Qt::AlignHCenter);
        tileColumn->addSpacing(8);
        auto* text = new ElidedLabel(label);
        text->setMaxLines(1);
        text->setFontPx(14, 900);
        text->setColor(&C::ink);
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        tileColumn->addWidget(text);
        const QString mode = key;
        // The active tile differs in fill and depth only. The reserve of 3 equals the active depth
        // and is the same for all tiles.
        auto* tile = new Brutal({.child = inner,
                                 .color = active ? ColorRef(&C::blueSoft) : ColorRef(&C::paper),
                                 .radius = 18,
                                 .depth = active ? 3.0 : 0.0,
                                 .border = 2,
                                 .padding = QMarginsF(0, 12, 0, 12),
                                 .onTap =
                                     [context, mode] {
                                         if (context) closeSheet(context);
                                         chooseTheme(mode);
                                     },
                                 .reserve = 3});
        tile->setObjectName(QStringLiteral("themeTile_") + key);
        tile->setProperty("active", active);
        // With the horizontal size hint ignored, the equal stretch of the cells alone decides the
        // widths, so a longer label does not widen its tile.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* cell = new QHBoxLayout;
        // Neighbouring tiles end up 8 apart, 4 from each cell, with 4 left at the outer edges.
        cell->setContentsMargins(4, 0, 4, 0);
        cell->addWidget(tile);
        row->addLayout(cell, 1);
    }
    column->addLayout(row);
    return root;
}

}  // namespace

// Each of the three known modes yields two stripes: "system" gives light and dark, "light" gives
// light and accent, "dark" gives dark and accent. The constructor and paintEvent both use this
// list, so the width and the drawing agree.
QList<QPair<QRgb, QRgb>> ThemeSwatch::stripes(const QString& mode) {
    QList<QPair<QRgb, QRgb>> out;
    if (mode != QLatin1String("dark")) out.append({kLightStripe, kLightPill});
    if (mode != QLatin1String("light")) out.append({kDarkStripe, kDarkPill});
    if (mode != QLatin1String("system"))
        out.append({mode == QLatin1String("dark") ? kAccentOnDark : kAccentOnLight, kAccentPill});
    return out;
}

ThemeSwatch::ThemeSwatch(QString mode, QWidget* parent) : QWidget(parent), _mode(std::move(mode)) {
    // Two stripes of 22 plus a border of 2 on each side make 48 by 44.
    setFixedSize(int(stripes(_mode).size()) * 22 + 2 * kBorder, 40 + 2 * kBorder);
}

void ThemeSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const QPainterPath outer = ui::roundedPath(r, 10);
    const QPainterPath inner =
        ui::roundedPath(r.adjusted(kBorder, kBorder, -kBorder, -kBorder), 10 - kBorder);
    p.save();
    // The stripes are plain rectangles; the clip gives the outer ones the rounded inner corners.
    p.setClipPath(inner);
    double x = kBorder;
    for (const auto& [stripe, pill] : stripes(_mode)) {
        const QRectF s(x, kBorder, 22, 40);
        p.fillRect(s, QColor::fromRgba(stripe));
        const QRectF pr(s.center().x() - 6, s.center().y() - 2, 12, 4);
        p.fillPath(ui::roundedPath(pr, 9), QColor::fromRgba(pill));
        x += 22;
    }
    p.restore();
    // This has to follow the restore, since the clip covers only the inner area and would cut the
    // border ring away.
    p.fillPath(outer.subtracted(inner), C::line);
}

QCoro::Task<void> pickTheme(QWidget* context) {
    // Awaited apart.
    SheetBuilder builder = themePanel;
    QCoro::Task<QVariant> sheet = showSheet(context, std::move(builder));
    co_await std::move(sheet);
}

QCoro::Task<void> setThemeMode(QString mode) {
    ThemeCtl::mode().set(mode);
    // A failed write throws before the resolve and the repaint, so the new mode is set but not yet
    // applied to the widgets.
    if (!Api::I().prefs().setString(prefkeys::theme, mode))
        throw std::runtime_error("the theme preference could not be written");
    ThemeCtl::resolve();
    // Every widget reads C when it paints: re-apply the look and repaint them all.
    applyTheme();
    // Even a zero timer needs a turn of the event loop, so the task completes only after control
    // has gone back to it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}
