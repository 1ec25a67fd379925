/*
 * Paints a title and a note around the middle of the page, and adds a back button when the page is
 * pushed.
 */
#include "ui/placeholder_page.h"

#include "core/theme.h"
#include "ui/navigator.h"
#include "ui/style.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(QString title, bool pushed, QWidget* parent)
    : QWidget(parent), _title(std::move(title)) {
    setObjectName("placeholderPage");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    if (pushed) {
        auto* back = new QPushButton(QStringLiteral("‹ 返回"), this);
        back->setObjectName(QStringLiteral("placeholderBack"));
        back->setFlat(true);
        back->setCursor(Qt::PointingHandCursor);
        back->setFont(ui::font(14, 800));
        connect(back, &QPushButton::clicked, this, [this] {
            // Looked up at the click, because the page may get its navigator as parent only after
            // construction. maybePop() lets a PopGuard refuse.
            if (Navigator* nav = Navigator::of(this)) nav->maybePop();
        });
        col->addWidget(back, 0, Qt::AlignLeft);
    }
    col->addStretch(1);
}

void PlaceholderPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
    // The title's band ends at mid-height and the note's starts 4 below it: at height 600 they
    // span 270 to 300 and 304 to 334.
    const QRectF box(0, height() / 2.0 - 30, width(), 30);
    p.setPen(C::ink);
    p.setFont(ui::font(22, 900));
    p.drawText(box, Qt::AlignCenter, _title);
    p.setPen(C::ink3);
    p.setFont(ui::font(13, 500));
    p.drawText(box.translated(0, 34), Qt::AlignCenter, QStringLiteral("这个页面正在建设中"));
}
