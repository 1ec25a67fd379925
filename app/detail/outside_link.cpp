/*
 * Asks before an outside address leaves the app and then carries out the answer. openUrl turns the
 * address into an OutsideLink, shows an OutsideLinkSheet with it and waits. The two buttons act on
 * nothing themselves: they close the sheet with a LinkChoice as an int, and openUrl does the
 * copying or opening after the sheet has gone. When the address can't be opened, it lands on the
 * clipboard with a toast, so the user still has it.
 */
#include "detail/outside_link.h"

#include "core/theme.h"
#include "downloads/disk_glyph.h"
#include "platform/url_launcher.h"
#include "ui/icons.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The alpha byte comes first: 0x26 is 38, and 38 / 255 is about 15 %.
constexpr QRgb kAddressLine = 0x2615171C;  // ink at 15 %

void copyText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

}  // namespace

// The parameter is moved into _link, so the body has to read _link; the parameter is left emptied.
OutsideLinkSheet::OutsideLinkSheet(OutsideLink link, QWidget* parent)
    : QWidget(parent), _link(std::move(link)) {
    setObjectName(QStringLiteral("outsideLinkSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    QWidget* mark = nullptr;
    if (!_link.diskKey.isEmpty()) {
        mark = new DiskGlyph(_link.diskKey, 34, true);
        mark->setObjectName(QStringLiteral("linkDiskGlyph"));
    } else {
        mark = new Gi(QStringLiteral("send"), std::nullopt, 30);
        mark->setObjectName(QStringLiteral("linkSendGlyph"));
    }
    head->addWidget(mark, 0, Qt::AlignVCenter);
    auto* heading = ui::label(QStringLiteral("即将打开") + _link.title, 18, 900, &C::ink, 2);
    heading->setObjectName(QStringLiteral("linkHeading"));
    head->addWidget(heading, 1, Qt::AlignVCenter);
    column->addLayout(head);

    // The host stands on its own line, so an address dressed up as another site shows
    // where it really leads.
    if (!_link.host.isEmpty()) {
        column->addSpacing(8);
        auto* host = ui::label(_link.host, 13, 800, &C::ink, 1);
        host->setObjectName(QStringLiteral("linkHost"));
        column->addWidget(host);
    }

    column->addSpacing(12);
    auto* address = ui::label(_link.address, 13, 400, &C::ink2, 3, 1.4);
    address->setObjectName(QStringLiteral("linkAddress"));
    auto* box = new Brutal({.child = address,
                            .color = &C::paper,
                            .radius = 12,
                            .depth = 0,
                            .border = 1.5,
                            .padding = QMarginsF(12, 10, 12, 10),
                            .lineColor = ColorRef::rgba(kAddressLine)});
    column->addWidget(box);

    column->addSpacing(10);
    auto* note =
        ui::label(QStringLiteral("这个链接会离开Brivane，在浏览器或对应 APP 中打开"), 12, 400, &C::ink3, 2);
    column->addWidget(note);

    column->addSpacing(18);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Both button callbacks hold this guarded pointer, which turns null when the sheet is
    // destroyed, so a late tap does nothing instead of closing a dead widget.
    QPointer<OutsideLinkSheet> self(this);
    auto* copy = new PillBtn({.label = QStringLiteral("复制链接"),
                              .color = &C::paper,
                              .textColor = &C::ink,
                              .onTap =
                                  [self] {
                                      if (self) closeSheet(self, int(LinkChoice::Copy));
                                  },
                              .height = 46});
    copy->setObjectName(QStringLiteral("linkCopy"));
    auto* open = new PillBtn({.label = QStringLiteral("直接打开"),
                              .color = C::blue(),
                              .textColor = QColor(Qt::white),
                              .onTap =
                                  [self] {
                                      if (self) closeSheet(self, int(LinkChoice::Open));
                                  },
                              .height = 46});
    open->setObjectName(QStringLiteral("linkOpen"));
    buttons->addWidget(copy, 1);
    buttons->addWidget(open, 1);
    column->addLayout(buttons);
}

// The address and title are taken by value, so the coroutine keeps its own copies while the sheet
// is open. The context is a bare pointer and gets a guard before the first await.
QCoro::Task<> openUrl(QWidget* context, QString url, std::optional<QString> title) {
    const std::optional<OutsideLink> link = outsideLink(url, title);
    if (!link || !context) co_return;
    // The calling widget may be destroyed while the sheet is open. Just the toasts need it;
    // copying and opening go on without it.
    QPointer<QWidget> caller(context);
    // The builder carries its own copy of the link and leaves the parent it is offered unused.
    SheetBuilder builder = [shown = *link](QWidget*) -> QWidget* { return new OutsideLinkSheet(shown); };
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(context, std::move(builder), {.compact = true});
    const QVariant answer = co_await std::move(sheet);
    // A sheet dismissed without a choice ends here, with nothing copied or opened.
    if (!answer.isValid()) co_return;
    const auto choice = LinkChoice(answer.toInt());
    if (choice == LinkChoice::Copy) {
        copyText(link->address);
        if (caller) toast(caller, QStringLiteral("链接已复制"));
        co_return;
    }
    // Stops a value that is neither choice: an answer that doesn't convert becomes 0, while Copy
    // is 1 and Open is 2.
    if (choice != LinkChoice::Open) co_return;
    // Anything but a web address is refused before it reaches the system.
    if (link->openable && urlLauncher().openUrl(link->url)) co_return;
    // Reached when the address is not openable or the launcher reports failure. The copy below
    // doesn't depend on the caller still being there.
    if (caller) toast(caller, QStringLiteral("打不开这个链接，已帮你复制"));
    copyText(link->address);
}
