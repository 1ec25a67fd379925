/*
 * Shows the log of the last sync in a sheet and posts the request for a new one. showSyncSheet()
 * converts the raw answer before the sheet opens, so the lines shown are a snapshot that a new
 * request does not update. The button runs start(): success shows a toast, closes the sheet and
 * calls `accepted`, while failure leaves the sheet open for another try.
 */
#include "admin/admin_sync.h"

#include "admin/admin_overview.h"
#include "admin/admin_page.h"
#include "core/api.h"
#include "core/request_failure.h"
#include "core/theme.h"
#include "ui/navigator.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr QRgb kTeal = 0xFF00BFA6;

class SyncSheet : public QWidget {
public:
    SyncSheet(const admin::SyncLog& log, std::function<void()> accepted) : _accepted(std::move(accepted)) {
        setObjectName(QStringLiteral("adminSyncSheet"));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(20, 20, 20, 20);
        col->setSpacing(0);
        col->addWidget(
            new SecHead({.title = QStringLiteral("GitHub 同步日志"), .color = QColor::fromRgba(kTeal)}));
        col->addSpacing(4);
        auto* last = ui::label(log.lastLine, 14, 700, &C::ink, 0);
        last->setObjectName(QStringLiteral("syncLast"));
        col->addWidget(last);
        col->addSpacing(6);
        auto* counts = ui::label(log.countsLine, 13.5, 400, &C::ink2, 0);
        counts->setObjectName(QStringLiteral("syncCounts"));
        col->addWidget(counts);
        // One block for each logged row; without rows the button follows directly under the
        // counts.
        for (const admin::SyncLogRow& row : log.rows) {
            auto* item = new QWidget;
            item->setObjectName(QStringLiteral("syncError"));
            auto* lines = new QVBoxLayout(item);
            lines->setContentsMargins(0, 10, 0, 0);
            lines->setSpacing(2);
            auto* title = ui::label(row.title, 14, 700, &C::ink, 1);
            title->setObjectName(QStringLiteral("syncErrorTitle"));
            lines->addWidget(title);
            auto* reason = ui::label(row.reason, 12.5, 400, &C::ink3, 2);
            reason->setObjectName(QStringLiteral("syncErrorReason"));
            lines->addWidget(reason);
            col->addWidget(item);
        }
        col->addSpacing(12);
        _button = new PillBtn({.label = QStringLiteral("立即同步"),
                               .color = QColor::fromRgba(kTeal),
                               .textColor = ColorRef::rgba(admin::ConsolePage::kOnAccent),
                               .onTap = [this] { start(); },
                               .height = 40});
        _button->setObjectName(QStringLiteral("syncNow"));
        col->addWidget(_button);
    }

private:
    QCoro::Task<> start() {
        // The button ignores presses while the request runs.
        if (_busy) co_return;
        // Set before the request is awaited and cleared for both outcomes, so after a failure the
        // button works again.
        _busy = true;
        QPointer self(this);
        // Copied into the coroutine frame because the sheet, and its member with it, may be
        // destroyed while the request runs.
        std::function<void()> accepted = _accepted;
        // Awaited apart.
        QCoro::Task<std::optional<QString>> request =
            failureOf(Api::I().post(QStringLiteral("/admin/sync"), QJsonObject()));
        const std::optional<QString> failure = co_await std::move(request);
        if (self) _busy = false;
        if (failure) {
            if (self) toast(self, *failure);
            co_return;
        }
        if (self) {
            // The toast outlives the sheet: it belongs to the pane below.
            toast(Navigator::of(self), QStringLiteral("同步请求已提交，稍后重新打开查看日志"));
            // The navigator for the toast is looked up from the sheet, so closing comes after it.
            closeSheet(self);
        }
        // Outside the check of `self`: the server took the request, so the caller is told even if
        // the user closed the sheet early.
        if (accepted) accepted();
    }

    std::function<void()> _accepted;
    PillBtn* _button = nullptr;
    bool _busy = false;
};

}  // namespace

QCoro::Task<> showSyncSheet(QWidget* context, QJsonValue lastSync, std::function<void()> accepted) {
    const admin::SyncLog log = admin::syncLogOf(lastSync);
    // The builder holds copies of the log and the callback, so it does not depend on when
    // showSheet() runs it.
    SheetBuilder builder = [log, accepted](QWidget*) -> QWidget* { return new SyncSheet(log, accepted); };
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(context, std::move(builder));
    co_await std::move(sheet);
}
