/*
 * Shows a refusal together with a membership offer and leads on to the membership page if the user
 * accepts. The two buttons close the sheet with an UpsellChoice cast to int. vipUpsell waits for
 * that value, compares it with SeeVip and only then looks for a navigator and pushes the page.
 */
#include "account/vip_upsell.h"

#include "core/theme.h"
#include "mascot/mascot.h"
#include "ui/elided_label.h"
#include "ui/navigator.h"
#include "ui/routes.h"
#include "ui/sheet.h"
#include "ui/ui.h"

#include <QPointer>
#include <QVBoxLayout>

VipUpsellSheet::VipUpsellSheet(QString message, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vipUpsellSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CatStill(100, CatMood::dizzy), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* headline = ui::label(message, 17, 900, &C::ink, 4, 1.5);
    headline->setObjectName(QStringLiteral("upsellMessage"));
    headline->setAlignment(Qt::AlignHCenter);
    column->addWidget(headline);
    column->addSpacing(8);
    auto* offer =
        ui::label(QStringLiteral("会员每月只要一杯奶茶钱，网盘高速下载不限次数"), 13, 400, &C::ink2, 2);
    offer->setAlignment(Qt::AlignHCenter);
    column->addWidget(offer);
    column->addSpacing(18);
    // Both button callbacks hold this guarded pointer, so a tap delivered after the content is
    // destroyed does nothing.
    QPointer<VipUpsellSheet> self(this);
    auto* see = new PillBtn({.label = QStringLiteral("看看会员"),
                             .color = C::blue(),
                             .textColor = QColor(Qt::white),
                             .onTap =
                                 [self] {
                                     if (self) closeSheet(self, int(UpsellChoice::SeeVip));
                                 },
                             .height = 46});
    see->setObjectName(QStringLiteral("upsellSeeVip"));
    column->addWidget(see);
    column->addSpacing(6);
    auto* later = new PillBtn({.label = QStringLiteral("明天再来"),
                               .color = ColorRef(QColor(Qt::transparent)),
                               .textColor = &C::ink3,
                               .onTap =
                                   [self] {
                                       if (self) closeSheet(self, int(UpsellChoice::Later));
                                   },
                               .height = 38});
    later->setDepth(0);
    later->setBorder(0);
    later->setObjectName(QStringLiteral("upsellLater"));
    column->addWidget(later, 0, Qt::AlignHCenter);
}

QCoro::Task<> vipUpsell(QWidget* context, QString message) {
    if (!context) co_return;
    // The calling widget can be destroyed while the sheet is open, so it is watched across the
    // wait.
    QPointer<QWidget> caller(context);
    SheetBuilder builder = [message](QWidget*) -> QWidget* { return new VipUpsellSheet(message); };
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(context, std::move(builder), {.compact = true});
    const QVariant answer = co_await std::move(sheet);
    // A dismissal gives an empty QVariant, which toInt reads as 0. The choices start at 1, so
    // neither can be confused with it; Later, which is 2, ends here too.
    if (!caller || answer.toInt() != int(UpsellChoice::SeeVip)) co_return;
    // The membership page opens over the page that asked, not over the closed sheet.
    Navigator* nav = Navigator::of(caller);
    // With no navigator around the caller there is nowhere to open the page, and the task ends
    // quietly.
    if (!nav) co_return;
    // Awaited apart.
    QCoro::Task<QVariant> page = nav->push(routes::vipPage(), slide());
    co_await std::move(page);
}
