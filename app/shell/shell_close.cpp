/*
 * Builds the question asked when the window is to close during a download and hands the answer to
 * the awaiting caller. `showCloseDialog` passes the builder to the sheet, which calls it with its
 * panel. Each button closes that panel with its own string, and this string becomes the result of
 * the await, so the strings must match those the caller compares.
 */
#include "shell/shell_close.h"

#include "core/theme.h"
#include "ui/elided_label.h"
#include "ui/sheet.h"
#include "ui/ui.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr QRgb kQuitText = C::kBlue;

// A flat text button: its label in the accent colour, a faint tint of it while hovered.
class TextButton : public QAbstractButton {
public:
    TextButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        // Hover tracking makes Qt repaint the button when the pointer enters or leaves, which the
        // tint depends on.
        setAttribute(Qt::WA_Hover);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(QFont::ExtraBold);
        setFont(f);
        // The fixed policy makes the size hint the exact size, so the layout neither stretches nor
        // squeezes the button.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Leaves 16 pixels on either side of the label: a text 28 wide gives a button of 60 by 40.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 32, 40}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor accent = QColor::fromRgba(kQuitText);
        if (underMouse() || isDown()) {
            QColor tint = accent;
            // A pressed button gets twice the tint of a hovered one; the radius of half the height
            // rounds the ends fully.
            tint.setAlphaF(isDown() ? 0.16 : 0.08);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        }
        p.setPen(accent);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

QWidget* buildCloseDialog(QWidget* panel) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("closeDialog"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(4, 4, 4, 4);
    col->setSpacing(0);

    auto* title = new ElidedLabel(QStringLiteral("有文件正在下载"), box);
    title->setFontPx(19, 900);
    title->setColor(&C::ink);
    col->addWidget(title);
    col->addSpacing(10);

    auto* text = new ElidedLabel(QStringLiteral("最小化后会继续下载。退出后可在下载管理中重试。"), box);
    text->setFontPx(14, 500);
    text->setColor(&C::ink2);
    text->setMaxLines(3);
    col->addWidget(text);
    col->addSpacing(18);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);
    // A guarded pointer, so a click that arrives after the panel has been deleted does nothing.
    QPointer<QWidget> inside(panel);
    auto* quit = new TextButton(QStringLiteral("退出"), box);
    quit->setObjectName(QStringLiteral("closeQuit"));
    QObject::connect(quit, &QAbstractButton::clicked, quit, [inside] {
        if (inside) closeSheet(inside, QStringLiteral("quit"));
    });
    auto* tray = new PillBtn({.label = QStringLiteral("收至托盘继续"),
                              .color = ColorRef::rgba(C::kBlue),
                              .textColor = ColorRef::rgba(0xFFFFFFFF),
                              .onTap =
                                  [inside] {
                                      if (inside) closeSheet(inside, QStringLiteral("min"));
                                  },
                              .height = 40},
                             box);
    tray->setObjectName(QStringLiteral("closeTray"));
    row->addWidget(quit);
    row->addWidget(tray);
    col->addLayout(row);
    return box;
}

}  // namespace

QCoro::Task<QVariant> showCloseDialog(QWidget* context) {
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(context, buildCloseDialog, {.compact = true});
    co_return co_await std::move(sheet);
}
