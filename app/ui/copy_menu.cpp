/*
 * Gives texts a small in-window toolbar in place of their usual context menu, with just the copy
 * and select-all actions. A hook object on each text turns a menu request into openTextMenu(),
 * which gathers the actions that suit the widget, swaps in area-wide ones if the text belongs to
 * an area, and passes them to copyMenu() to be filtered, shown and placed. An area object holds
 * weak pointers to its texts and two flags: whether the whole area is selected, and whether it is
 * changing selections itself. Its event filter notices added children and mouse presses, so new
 * texts are found and a finished selection is dropped.
 */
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
#include <QTimer>

#include <algorithm>

namespace {

// Frame width of the toolbar. The layout margins add it to the side padding, 5 + 2 = 7, so that
// the buttons do not cover the frame.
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
        // The shapes are given in a square of 24 units. At 17 pixels the factor is about 0.71, so
        // the 2-unit pen comes out about 1.4 pixels wide.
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
        // Dash lengths count in pen widths: with the 2-unit pen a dash is 2.4 units and a gap 2.6.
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

// One entry of the toolbar. Its glyph and label let the mouse through, so a press or release on
// them reaches the handlers of this widget.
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
    // An ignored press would travel up to CopyMenuLayer, which closes on a press. Accepting it
    // keeps the menu open until the release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // The action runs on release and only inside the entry, so dragging off it before letting
        // go cancels the tap.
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
        // As a child at the host's origin, the layer shares the host's coordinates, so place() can
        // use the anchor points as they come.
        setGeometry(host->rect());
        new HostFollower(host, this, [this] { close(); });
        _bar = new CopyToolbar;
        _bar->setParent(this);
    }

    CopyToolbar* bar() const { return _bar; }

    // Centres the toolbar 8 pixels above `primary`. With a 120 x 40 bar and `primary` at (100,
    // 200) it goes to (40, 152). At y = 30 the result would be -18, so it goes 8 pixels below
    // `secondary`, or below `primary` if there is none. The buttons must be in the row before this
    // call, because adjustSize() measures them.
    void place(QPoint primary, std::optional<QPoint> secondary) {
        _bar->adjustSize();
        const QSize s = _bar->size();
        constexpr int kGap = 8;
        // std::clamp needs its lower bound not to exceed the upper one. In a host too narrow for
        // the bar, std::max keeps the range valid and the bar starts at x = 8.
        int x = std::clamp(primary.x() - s.width() / 2, kGap, std::max(kGap, width() - s.width() - kGap));
        int y = primary.y() - kGap - s.height();
        if (y < kGap) y = secondary.value_or(primary).y() + kGap;
        y = std::clamp(y, 0, std::max(0, height() - s.height()));
        _bar->move(x, y);
        _shadowRect = QRectF(_bar->geometry());
        update();
    }

    // Called from mouse and key handlers of the layer and its buttons. Deleting at once would
    // destroy objects whose handlers are still running, so the layer hides now and goes when
    // control returns to the event loop.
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
        // The shadow spreads beyond the toolbar's rectangle, where the toolbar itself cannot
        // paint, so the layer draws it around the rectangle stored by place().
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

// Turns the usable actions of a Qt menu into items that trigger them. The items hold weak
// pointers, so one whose action has been deleted does nothing; the caller must keep the menu alive
// for as long as the items should work.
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

// The text as shown, without markup. Selection lengths count shown characters: "<b>Hi</b>" has 9
// characters in text() but only 2 to select.
QString labelPlainText(const QLabel* l) {
    QString plain = l->text();
    if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(plain))) {
        QTextDocument doc;
        doc.setHtml(plain);
        plain = doc.toPlainText();
    }
    return plain;
}

QList<MenuItem> labelItems(QLabel* label) {
    QList<MenuItem> items;
    QPointer<QLabel> l(label);
    // Whether there is a selection is checked when the menu opens, but the selected text itself is
    // read when the item is tapped.
    if (label->hasSelectedText())
        items.append({MenuItem::Copy, [l] {
                          if (l) QGuiApplication::clipboard()->setText(l->selectedText());
                      }});
    items.append({MenuItem::SelectAll, [l] {
                      if (l) l->setSelection(0, int(labelPlainText(l).size()));
                  }});
    return items;
}

QList<MenuItem> lineEditItems(QLineEdit* edit) {
    QList<MenuItem> items;
    QPointer<QLineEdit> e(edit);
    // Copy is left out for a field that masks its input, so the menu does not offer its content.
    if (edit->hasSelectedText() && edit->echoMode() == QLineEdit::Normal)
        items.append({MenuItem::Copy, [e] {
                          if (e) e->copy();
                      }});
    // Select-all is left out when it would change nothing: the field is empty or already fully
    // selected.
    if (!edit->text().isEmpty() && edit->selectedText() != edit->text())
        items.append({MenuItem::SelectAll, [e] {
                          if (e) e->selectAll();
                      }});
    return items;
}

// The texts that get the menu: selectable labels and read-only fields and documents.
bool isSelectableText(QWidget* w) {
    // QTextBrowser needs no case of its own, as it derives from QTextEdit and matches the next
    // test.
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->textInteractionFlags() & Qt::TextSelectableByMouse;
    if (auto* edit = qobject_cast<QTextEdit*>(w)) return edit->isReadOnly();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return edit->isReadOnly();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->isReadOnly();
    return false;
}

QString plainTextOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return labelPlainText(label);
    if (auto* edit = qobject_cast<QTextEdit*>(w)) return edit->toPlainText();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return edit->toPlainText();
    // A masked field yields an empty string, so its content does not get into the text copied from
    // an area.
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->echoMode() == QLineEdit::Normal ? edit->text() : QString();
    return {};
}

// Selects the whole text or clears its selection, by the means each widget type offers. For a
// label, a selection of length 0 clears it.
void selectWhole(QWidget* w, bool select) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setSelection(0, select ? int(labelPlainText(label).size()) : 0);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        select ? edit->selectAll() : edit->deselect();
    } else if (auto* edit = qobject_cast<QTextEdit*>(w)) {
        // textCursor() returns a copy, so the change shows only after setTextCursor() puts it
        // back.
        QTextCursor c = edit->textCursor();
        select ? c.select(QTextCursor::Document) : c.clearSelection();
        edit->setTextCursor(c);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
        QTextCursor c = edit->textCursor();
        select ? c.select(QTextCursor::Document) : c.clearSelection();
        edit->setTextCursor(c);
    }
}

// The helper object of type T that `owner` carries, made on first use: one per owner.
template <typename T>
T* ownChild(QWidget* owner) {
    // The helper classes have no Q_OBJECT, which qobject_cast needs, hence dynamic_cast. The
    // constructor of T must make `owner` the parent; otherwise the next call would not find the
    // helper and would make another.
    for (QObject* c : owner->children())
        if (auto* found = dynamic_cast<T*>(c)) return found;
    return new T(owner);
}

// A selection area over several texts, the counterpart of one selectable region: "全选"
// selects every text in it, and "复制" then copies them all, in reading order. Texts added
// to the area later are found and get the same menu.
class AreaSelection : public QObject {
public:
    static AreaSelection* of(QWidget* area) { return ownChild<AreaSelection>(area); }

    bool all() const { return _all; }
    void scan();

    void selectAll() {
        // Selecting makes the fields emit selectionChanged, which leads to end(). The flag makes
        // end() return at once; without it, repeating select-all on a selected area would cancel
        // itself halfway.
        _selecting = true;
        for (QWidget* t : texts()) selectWhole(t, true);
        _selecting = false;
        _all = true;
    }

    QString allText() const {
        QStringList parts;
        // Hidden texts are left out of the copy, although selectAll() selects them too.
        // isVisibleTo() judges visibility relative to the area, so whether the area's own window
        // is shown does not matter.
        for (QWidget* t : texts())
            if (t->isVisibleTo(_area)) parts << plainTextOf(t);
        return parts.join(QLatin1Char('\n'));
    }

    // Something else selected in one of the texts: the whole-area selection is over.
    void end(QWidget* except = nullptr) {
        // Also reached when no area selection exists, on ordinary presses and selection changes,
        // and then does nothing. `except` keeps its selection, because that is the text the user
        // is working in.
        if (!_all || _selecting) return;
        _all = false;
        // Clearing the other texts emits selectionChanged again; the flag stops those signals from
        // coming back in here.
        _selecting = true;
        for (QWidget* t : texts())
            if (t != except) selectWhole(t, false);
        _selecting = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            // The child is not built yet: look once the current work is done.
            if (!_rescan.isActive()) _rescan.start();
        } else if (event->type() == QEvent::MouseButtonPress &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Only the left button ends the selection: a right press asks for the menu, whose copy
            // item needs the area still selected. The pressed widget may be a part of a text, such
            // as a viewport, hence the ancestor test. QLabel has no selectionChanged signal, so
            // this is how a label's new selection is noticed.
            for (QWidget* t : texts())
                if (watched == t || t->isAncestorOf(qobject_cast<QWidget*>(watched))) end(t);
        }
        return false;
    }

private:
    friend AreaSelection* ownChild<AreaSelection>(QWidget*);
    explicit AreaSelection(QWidget* area) : QObject(area), _area(area) {
        _rescan.setSingleShot(true);
        // With an interval of 0 the scan runs once the event loop is free, and many children added
        // in one go share a single scan.
        _rescan.setInterval(0);
        connect(&_rescan, &QTimer::timeout, this, &AreaSelection::scan);
    }

    // In reading order: top to bottom, then left to right.
    QList<QWidget*> texts() const {
        QList<QWidget*> out;
        for (const QPointer<QWidget>& t : _texts)
            if (t) out << t;
        // Positions are compared in the area's coordinates, since the texts may have different
        // parents. Texts at (0, 20), (50, 0) and (0, 0) come out as (0, 0), (50, 0), (0, 20).
        std::stable_sort(out.begin(), out.end(), [this](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(_area, QPoint(0, 0));
            const QPoint pb = b->mapTo(_area, QPoint(0, 0));
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return out;
    }

    // The property marks a widget that already has the filter, so scan() can pass over the same
    // widgets as often as it likes.
    void watch(QWidget* w) {
        if (w->property("bvAreaWatched").toBool()) return;
        w->setProperty("bvAreaWatched", true);
        w->installEventFilter(this);
    }

    void hook(QWidget* text);

    QWidget* _area;
    // Weak pointers, because a text can be deleted while the area lives on; texts() skips the
    // cleared ones and hook() removes them.
    QList<QPointer<QWidget>> _texts;
    QTimer _rescan;
    // True from selectAll() until end(). It decides whether the menu offers the copy of the whole
    // area or the selection of it.
    bool _all = false;
    bool _selecting = false;
};

// `pos` as the menu request gives it: in viewport coordinates for scroll views.
void openTextMenu(QWidget* text, QPoint pos, AreaSelection* area) {
    QWidget* host = text->window();
    if (!host) return;
    QWidget* origin = text;
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(text)) origin = scroll->viewport();
    // The toolbar is placed in the window, so the position is mapped there from the text or, for a
    // scroll view, from its viewport.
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
    // Before the whole area is selected, copy stays that of the single text and select-all is
    // replaced by the area's. Afterwards only a copy of the whole area is offered.
    if (area) {
        // Inside an area the two items act on the whole area.
        QPointer<AreaSelection> a(area);
        items.removeIf([](const MenuItem& i) { return i.kind == MenuItem::SelectAll; });
        if (area->all()) {
            items.removeIf([](const MenuItem& i) { return i.kind == MenuItem::Copy; });
            items.prepend({MenuItem::Copy, [a] {
                               if (a) QGuiApplication::clipboard()->setText(a->allText());
                           }});
        } else {
            items.append({MenuItem::SelectAll, [a] {
                              if (a) a->selectAll();
                          }});
        }
    }
    QWidget* menu = copyMenu(host, anchor, std::nullopt, items);
    // setParent() without flags would reset the menu to a plain embedded child; passing its own
    // flags keeps it a window.
    if (standard) {
        // The kept items trigger the standard actions, so the menu lives as long as the toolbar.
        if (menu)
            standard->setParent(menu, standard->windowFlags());
        else
            standard->deleteLater();
    }
}

// The one menu connection of a text; an area adopts a text hooked on its own.
class TextMenuHook : public QObject {
public:
    static TextMenuHook* of(QWidget* text) { return ownChild<TextMenuHook>(text); }
    QPointer<AreaSelection> area;

private:
    friend TextMenuHook* ownChild<TextMenuHook>(QWidget*);
    explicit TextMenuHook(QWidget* text) : QObject(text) {
        // With this policy Qt emits customContextMenuRequested instead of calling the widget's own
        // context menu handler.
        text->setContextMenuPolicy(Qt::CustomContextMenu);
        QPointer<QWidget> t(text);
        connect(text, &QWidget::customContextMenuRequested, this, [this, t](const QPoint& pos) {
            // `area` is read when the menu opens, so a text hooked alone and joined to an area
            // later needs no second connection.
            if (t) openTextMenu(t, pos, area);
        });
    }
};

void AreaSelection::hook(QWidget* text) {
    // scan() comes here again for known texts; returning early prevents duplicate connections.
    for (const QPointer<QWidget>& t : std::as_const(_texts))
        if (t == text) return;
    _texts.removeAll(QPointer<QWidget>());
    _texts.append(text);
    TextMenuHook::of(text)->area = this;
    // A selection made in a text by other means ends the whole-area one.
    const QPointer<QWidget> own(text);
    const auto changed = [this, own] { end(own); };
    if (auto* e = qobject_cast<QLineEdit*>(text)) connect(e, &QLineEdit::selectionChanged, this, changed);
    if (auto* e = qobject_cast<QTextEdit*>(text)) connect(e, &QTextEdit::selectionChanged, this, changed);
    if (auto* e = qobject_cast<QPlainTextEdit*>(text))
        connect(e, &QPlainTextEdit::selectionChanged, this, changed);
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(text)) watch(scroll->viewport());
}

// May run any number of times, since watch() and hook() skip what they have already handled. Each
// widget is watched, not just the texts, so that a child added at any depth starts a new scan.
void AreaSelection::scan() {
    watch(_area);
    for (QWidget* w : _area->findChildren<QWidget*>()) {
        watch(w);
        if (isSelectableText(w)) hook(w);
    }
}

}  // namespace

// Matches object names rather than captions, which change with the language. A null action has an
// empty name here and counts as Custom.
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
    // Relies on the CopyToolbar constructor having set a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(layer->bar()->layout());
    for (const MenuItem& item : kept) {
        const auto action = item.action;
        row->addWidget(new MenuButton(item.kind, [guard, action] {
            // The action runs first, while the layer and a standard menu parented to it still
            // exist. The weak pointer makes closing harmless if the layer is gone by then.
            if (action) action();
            if (guard) guard->close();
        }));
    }
    layer->show();
    layer->raise();
    layer->place(primary, secondary);
    // The focus lets Escape reach keyPressEvent(). With the popup reason a QLineEdit keeps its
    // selection on losing focus, and the copy item still needs that selection.
    layer->setFocus(Qt::PopupFocusReason);
    return layer;
}

void bvTextMenu(QWidget* text) {
    if (text) TextMenuHook::of(text);
}

// Safe to repeat on the same area: the existing helper is found again and only new texts are
// hooked.
void bvAreaMenu(QWidget* area) {
    if (area) AreaSelection::of(area)->scan();
}
