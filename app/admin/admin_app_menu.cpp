/*
 * Shows one app's quick actions in a sheet and reports which one was picked. AppMenu builds a
 * MenuRow for each entry that appMenu returns, and activating a row closes the sheet with the
 * action as an int. showAppMenu awaits that number and casts it back to an AppAction.
 */
#include "admin/admin_app_menu.h"

#include "catalog/app_icon.h"
#include "core/json.h"
#include "core/theme.h"
#include "ui/icons.h"
#include "ui/sheet.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace admin;

namespace {

// A full-width row of the sheet that answers a tap.
class MenuRow : public QWidget {
public:
    MenuRow(const AppMenuRow& row, std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("appMenuRow"));
        setCursor(Qt::PointingHandCursor);
        // Lets the row take keyboard focus, without which keyPressEvent would not be reached.
        setFocusPolicy(Qt::StrongFocus);
        auto* lay = new QHBoxLayout(this);
        lay->setContentsMargins(4, 13, 4, 13);
        lay->setSpacing(12);
        lay->addWidget(new Gi(row.glyph, std::nullopt, 26), 0, Qt::AlignVCenter);
        _label = ui::label(row.label, 15, 700, &C::ink, 1);
        lay->addWidget(_label, 1, Qt::AlignVCenter);
    }
    QString label() const { return _label->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!underMouse() && !hasFocus()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor shade = C::ink;
        shade.setAlphaF(0.06);
        p.fillPath(ui::roundedPath(rect(), 12), shade);
    }
    // paintEvent reads underMouse(), so entering and leaving have to trigger a repaint for the
    // shade to follow the pointer.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    // Accepting the press keeps the event from passing to the parent and brings the matching
    // release to this row.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Releasing outside the row cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && _onTap)
            _onTap();
        else
            QWidget::keyPressEvent(e);
    }

private:
    std::function<void()> _onTap;
    ElidedLabel* _label = nullptr;
};

class AppMenu : public QWidget {
public:
    explicit AppMenu(const QJsonObject& app) {
        setObjectName(QStringLiteral("appMenu"));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(20, 20, 20, 16);
        col->setSpacing(0);
        auto* head = new QHBoxLayout;
        head->setSpacing(10);
        head->addWidget(new AppIcon(app, 44), 0, Qt::AlignVCenter);
        head->addWidget(ui::label(json::text(app.value(QStringLiteral("title"))), 18, 900, &C::ink, 2), 1,
                        Qt::AlignVCenter);
        col->addLayout(head);
        col->addSpacing(8);
        // The rows' callbacks hold a guarded pointer, so a tap that arrives after the menu is gone
        // does nothing.
        QPointer self(this);
        for (const AppMenuRow& row : appMenu(app)) {
            const int action = int(row.action);
            col->addWidget(new MenuRow(row, [self, action] {
                if (self) closeSheet(self, action);
            }));
        }
    }
};

}  // namespace

QCoro::Task<std::optional<AppAction>> showAppMenu(QWidget* context, QJsonObject app) {
    // The builder owns a copy of the record and does not depend on when the sheet calls it.
    SheetBuilder builder = [app](QWidget*) -> QWidget* { return new AppMenu(app); };
    // Seven rows do not fit the short compact sheet.
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(context, std::move(builder));
    const QVariant answer = co_await std::move(sheet);
    // Must come before the cast: toInt() on an invalid variant gives 0, which would be turned into
    // an action like a real answer.
    if (!answer.isValid()) co_return std::nullopt;
    co_return AppAction(answer.toInt());
}
