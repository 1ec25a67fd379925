/*
 * Asks a yes-or-no question in a sheet and gives the awaiting caller a bool. confirm() has the
 * sheet built from a copy of the texts and waits for it to close; each button of ConfirmSheet
 * closes it with its own answer.
 */
#include "admin/admin_confirm.h"

#include "core/theme.h"
#include "ui/sheet.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace admin {

namespace {

class ConfirmSheet : public QWidget {
public:
    explicit ConfirmSheet(const ConfirmTexts& t) {
        setObjectName(QStringLiteral("adminConfirm"));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(20, 20, 20, 20);
        col->setSpacing(0);
        col->addWidget(ui::label(t.title, 18, 900, &C::ink, 0));
        col->addSpacing(8);
        col->addWidget(ui::label(t.text, 13.5, 400, &C::ink2, 0, 1.5));
        col->addSpacing(18);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        QPointer self(this);
        // Makes the tap handler for either button: answer(false) yields a function that closes the
        // sheet with false. The inner function copies the QPointer and the flag, so it stays valid
        // after the constructor has returned.
        const auto answer = [self](bool yes) {
            return [self, yes] {
                if (self) closeSheet(self, yes);
            };
        };
        row->addWidget(new PillBtn({.label = t.no,
                                    .color = &C::paper,
                                    .textColor = &C::ink,
                                    .onTap = answer(false),
                                    .height = 44}),
                       1);
        row->addWidget(new PillBtn({.label = t.yes,
                                    .color = C::blue(),
                                    .textColor = QColor(Qt::white),
                                    .onTap = answer(true),
                                    .height = 44}),
                       1);
        col->addLayout(row);
    }
};

}  // namespace

QCoro::Task<bool> confirm(QWidget* context, ConfirmTexts texts) {
    SheetBuilder builder = [texts](QWidget*) -> QWidget* { return new ConfirmSheet(texts); };
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(context, std::move(builder), {.compact = true});
    const QVariant answer = co_await std::move(sheet);
    // A sheet closed without a button leaves an invalid variant, which counts as no. The action
    // therefore goes ahead only on an explicit yes.
    co_return answer.isValid() && answer.toBool();
}

}  // namespace admin
