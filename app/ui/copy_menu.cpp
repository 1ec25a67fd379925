#include "ui/copy_menu.h"

#include "core/theme.h"
#include "ui/elided_label.h"
#include "ui/overlay_host.h"
#include "ui/ui.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace {

constexpr int kBorder = 2;
constexpr QRgb kCopyBlue = C::kBlue;
constexpr int kMenuIcon = 17;

// Copy: two overlapping sheets; select all: a dashed frame around a filled square.
class MenuGlyph : public QWidget {
public:
    MenuGlyph(MenuItem::Kind kind, ColorRef color) : _kind(kind), _color(std::move(color)) {
        setFixedSize(kMenuIcon, kMenuIcon);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = width() / 24.0;
        p.scale(s, s);
        const QColor c = _color.get(C::ink);
        p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        if (_kind == MenuItem::Copy) {
            p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
            p.drawPolyline(QPolygonF({QPointF(16, 4.5), QPointF(6, 4.5), QPointF(4.5, 6), QPointF(4.5, 17)}));
            return;
        }
        QPen dashed(c, 2, Qt::DashLine, Qt::FlatCap);
        dashed.setDashPattern({1.2, 1.3});
        p.setPen(dashed);
        p.drawRect(QRectF(3.5, 3.5, 17, 17));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(8, 8, 8, 8), 1, 1);
    }

private:
    MenuItem::Kind _kind;
    ColorRef _color;
};

class MenuButton : public QWidget {
public:
    MenuButton(MenuItem::Kind kind, std::function<void()> onTap) : _onTap(std::move(onTap)) {
        const bool copy = kind == MenuItem::Copy;
        setObjectName(copy ? QStringLiteral("menuCopy") : QStringLiteral("menuSelectAll"));
        const ColorRef color = copy ? ColorRef::rgba(kCopyBlue) : ColorRef(&C::ink);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(5);
        row->addWidget(new MenuGlyph(kind, color), 0, Qt::AlignVCenter);
        auto* label = new ElidedLabel(copy ? QStringLiteral("复制") : QStringLiteral("全选"));
        label->setMaxLines(1);
        label->setFontPx(14, 900);
        label->setColor(color);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label, 0, Qt::AlignVCenter);
        _text = label->text();
        setCursor(Qt::PointingHandCursor);
    }
    QString text() const { return _text; }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
    QString _text;
};

class CopyToolbar : public QWidget {
public:
    CopyToolbar() {
        setObjectName(QStringLiteral("copyMenuBar"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(5 + kBorder, kBorder, 5 + kBorder, kBorder);
        row->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintFramed(p, QRectF(rect()), 16, kBorder, C::paper, C::line);
    }
};

// Fills the window: a tap outside the toolbar or Escape closes the menu.
class CopyMenuLayer : public QWidget {
public:
    explicit CopyMenuLayer(QWidget* host) : QWidget(host) {
        setObjectName(QStringLiteral("copyMenu"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(host->rect());
        new HostFollower(host, this, [this] { close(); });
        _bar = new CopyToolbar;
        _bar->setParent(this);
    }

    CopyToolbar* bar() const { return _bar; }

    void place(QPoint primary, std::optional<QPoint> secondary) {
        _bar->adjustSize();
        const QSize s = _bar->size();
        constexpr int kGap = 8;
        int x = std::clamp(primary.x() - s.width() / 2, kGap, std::max(kGap, width() - s.width() - kGap));
        int y = primary.y() - kGap - s.height();
        if (y < kGap) y = secondary.value_or(primary).y() + kGap;
        y = std::clamp(y, 0, std::max(0, height() - s.height()));
        _bar->move(x, y);
        _shadowRect = QRectF(_bar->geometry());
        update();
    }

    void close() {
        hide();
        deleteLater();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor shadow = C::ink;
        shadow.setAlpha(40);
        ui::paintSoftShadow(p, _shadowRect, 16, shadow, QPointF(0, 3), 10);
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        close();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    CopyToolbar* _bar = nullptr;
    QRectF _shadowRect;
};

QList<MenuItem> itemsFromMenu(QMenu* menu) {
    QList<MenuItem> items;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isEnabled() || !action->isVisible()) continue;
        QPointer<QAction> a(action);
        items.append({menuItemKind(action), [a] {
                          if (a) a->trigger();
                      }});
    }
    return items;
}

QList<MenuItem> labelItems(QLabel* label) {
    QList<MenuItem> items;
    QPointer<QLabel> l(label);
    if (label->hasSelectedText())
        items.append({MenuItem::Copy, [l] {
                          if (l) QGuiApplication::clipboard()->setText(l->selectedText());
                      }});
    items.append({MenuItem::SelectAll, [l] {
                      if (!l) return;
                      QString plain = l->text();
                      if (l->textFormat() == Qt::RichText ||
                          (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(plain))) {
                          QTextDocument doc;
                          doc.setHtml(plain);
                          plain = doc.toPlainText();
                      }
                      l->setSelection(0, int(plain.size()));
                  }});
    return items;
}

QList<MenuItem> lineEditItems(QLineEdit* edit) {
    QList<MenuItem> items;
    QPointer<QLineEdit> e(edit);
    if (edit->hasSelectedText() && edit->echoMode() == QLineEdit::Normal)
        items.append({MenuItem::Copy, [e] {
                          if (e) e->copy();
                      }});
    if (!edit->text().isEmpty() && edit->selectedText() != edit->text())
        items.append({MenuItem::SelectAll, [e] {
                          if (e) e->selectAll();
                      }});
    return items;
}

// `pos` as the menu request gives it: in viewport coordinates for scroll views.
void openTextMenu(QWidget* text, QPoint pos) {
    QWidget* host = text->window();
    if (!host) return;
    QWidget* origin = text;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(text)) origin = area->viewport();
    const QPoint anchor = origin->mapTo(host, pos);
    QMenu* standard = nullptr;
    QList<MenuItem> items;
    if (auto* edit = qobject_cast<QLineEdit*>(text)) {
        // QLineEdit's own menu carries no item kinds; its two items are built here.
        items = lineEditItems(edit);
    } else if (auto* rich = qobject_cast<QTextEdit*>(text)) {
        standard = rich->createStandardContextMenu(pos);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(text)) {
        standard = plain->createStandardContextMenu(pos);
    } else if (auto* label = qobject_cast<QLabel*>(text)) {
        items = labelItems(label);
    }
    if (standard) items = itemsFromMenu(standard);
    QWidget* menu = copyMenu(host, anchor, std::nullopt, items);
    if (standard) {
        // The kept items trigger the standard actions, so the menu lives as long as the toolbar.
        if (menu)
            standard->setParent(menu, standard->windowFlags());
        else
            standard->deleteLater();
    }
}

}  // namespace

MenuItem::Kind menuItemKind(const QAction* action) {
    const QString name = action ? action->objectName() : QString();
    if (name == QLatin1String("edit-copy")) return MenuItem::Copy;
    if (name == QLatin1String("select-all")) return MenuItem::SelectAll;
    if (name == QLatin1String("edit-cut")) return MenuItem::Cut;
    if (name == QLatin1String("edit-paste")) return MenuItem::Paste;
    if (name == QLatin1String("edit-delete")) return MenuItem::Delete;
    if (name == QLatin1String("edit-undo")) return MenuItem::Undo;
    if (name == QLatin1String("edit-redo")) return MenuItem::Redo;
    return MenuItem::Custom;
}

QWidget* copyMenu(QWidget* host, QPoint primary, std::optional<QPoint> secondary, QList<MenuItem> items) {
    QList<MenuItem> kept;
    for (const MenuItem& item : items)
        if (item.kind == MenuItem::Copy || item.kind == MenuItem::SelectAll) kept.append(item);
    if (kept.isEmpty() || !host) return nullptr;
    auto* layer = new CopyMenuLayer(host);
    QPointer<CopyMenuLayer> guard(layer);
    auto* row = static_cast<QHBoxLayout*>(layer->bar()->layout());
    for (const MenuItem& item : kept) {
        const auto action = item.action;
        row->addWidget(new MenuButton(item.kind, [guard, action] {
            if (action) action();
            if (guard) guard->close();
        }));
    }
    layer->show();
    layer->raise();
    layer->place(primary, secondary);
    layer->setFocus(Qt::PopupFocusReason);
    return layer;
}

void bvTextMenu(QWidget* text) {
    if (!text) return;
    text->setContextMenuPolicy(Qt::CustomContextMenu);
    QPointer<QWidget> t(text);
    QObject::connect(text, &QWidget::customContextMenuRequested, text, [t](const QPoint& pos) {
        if (t) openTextMenu(t, pos);
    });
}

void bvAreaMenu(QWidget* area) {
    if (!area) return;
    for (QLabel* label : area->findChildren<QLabel*>())
        if (label->textInteractionFlags() & Qt::TextSelectableByMouse) bvTextMenu(label);
    for (QTextEdit* edit : area->findChildren<QTextEdit*>())
        if (edit->isReadOnly()) bvTextMenu(edit);
    for (QPlainTextEdit* edit : area->findChildren<QPlainTextEdit*>())
        if (edit->isReadOnly()) bvTextMenu(edit);
    for (QLineEdit* edit : area->findChildren<QLineEdit*>())
        if (edit->isReadOnly()) bvTextMenu(edit);
}
