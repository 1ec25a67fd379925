#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

class QVariantAnimation;

// How a page is drawn at one moment of a transition. Offsets are fractions of the
// navigator's size; the veil is the opacity of a black layer over the page.
struct PageFrame {
    QPointF offset;
    double opacity = 1.0;
    double scale = 1.0;
    double radius = 0.0;
    double veil = 0.0;

    // Only an offset: the page is moved, not re-rendered.
    bool plain() const { return opacity >= 1.0 && scale == 1.0 && radius <= 0.0 && veil <= 0.0; }
    // This frame with `other` applied on top of it.
    PageFrame combined(const PageFrame& other) const;
};

// A route's transition. `enter` gives the frame of the route's own page at its animation
// progress; `cover` the frame of a page while a route of the same `style` above it is at
// its progress (the page directly below reacts, no other).
struct Transition {
    int forwardMs = 300;
    int reverseMs = 300;
    // An opaque route hides the pages below once it has fully entered.
    bool opaque = true;
    // Drawn under the page with the route's progress; transparent draws none. Clicks that
    // the page leaves unhandled land on the barrier.
    QColor barrier = Qt::transparent;
    bool barrierDismissible = false;
    QString style;
    std::function<PageFrame(double progress, bool reverse)> enter;
    std::function<PageFrame(double progress, bool reverse)> cover;
};

// The application's page transition: the page enters from the right edge over 500 ms;
// the page below moves a third to the left, shrinks, rounds its corners and darkens.
Transition slide();
// Fades the page in over `forwardMs` (and out over `reverseMs`).
Transition fadeTransition(int forwardMs, int reverseMs = -1);
// Shows and removes the page at once.
Transition noTransition();

// What a page implements to be asked before Back, Escape or a barrier tap closes it.
class PopGuard {
public:
    virtual ~PopGuard() = default;
    // False keeps the page open.
    virtual QCoro::Task<bool> allowPop() = 0;
};

// Resolves one push. Internal to Navigator; public for the coroutine's signal wait.
class RouteCompletion : public QObject {
    Q_OBJECT
public:
    void complete(const QVariant& result);
    bool isDone() const { return _done; }
    QVariant result() const { return _result; }

Q_SIGNALS:
    void done(QVariant result);

private:
    bool _done = false;
    QVariant _result;
};

// A stack of pages filling this widget: one per pane. Pages are owned by the navigator
// from push until they are removed.
class Navigator : public QWidget {
    Q_OBJECT
public:
    enum class OverlayFit { Fill, Keep };

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The nearest navigator at or above `widget` in the parent chain.
    static Navigator* of(const QWidget* widget);
    // The outermost navigator above `widget`.
    static Navigator* rootOf(const QWidget* widget);

    // Shows `page` above the others. Completes with what pop() was given, or an invalid
    // value when the page was removed otherwise. A page reacts to the pages pushed above it
    // as its own transition says: a first page pushed with slide() shrinks under later ones.
    QCoro::Task<QVariant> push(QWidget* page, Transition transition = slide());
    // Pushes `page` in place of the top page: the replaced page's push completes with
    // `result` at once, and the page goes once the new one has entered.
    QCoro::Task<QVariant> pushReplacement(QWidget* page, Transition transition = slide(),
                                          QVariant result = {});
    // Closes the top page; nothing happens on the first page.
    bool pop(QVariant result = {});
    // Closes the top page unless it refuses (PopGuard). False when there is nothing to close
    // above the first page; true when the request was handled, refused or not.
    QCoro::Task<bool> maybePop(QVariant result = {});
    // Closes every page above the first.
    void popToFirst();
    // Removes `page` wherever it is: animated when it is the top page.
    bool remove(QWidget* page, QVariant result = {});

    bool canPop() const;
    int depth() const;
    QWidget* top() const;
    QList<QWidget*> pages() const;
    bool contains(const QWidget* page) const;
    // The frame currently applied to `page` (identity for a page not in transition).
    PageFrame frameOf(const QWidget* page) const;
    bool isAnimating() const;

    // Keeps `header` along the top edge, above every page, barrier and overlay; those fill
    // the rest. The window's own title bar stays usable this way whatever is pushed. The
    // header stays owned by the caller; null (or its deletion) gives the edge back.
    void setHeader(QWidget* header);
    QWidget* header() const { return _header; }
    // Where pages, barriers and filling overlays go: the navigator below its header.
    QRect pageArea() const;

    // Shows `entry` above every page, until it is deleted.
    void addOverlay(QWidget* entry, OverlayFit fit = OverlayFit::Fill);
    // Shows `entry` over the current top page; it goes away with that page.
    void attachToTop(QWidget* entry, OverlayFit fit = OverlayFit::Fill);

Q_SIGNALS:
    // The stack changed (a page pushed, popped or removed).
    void stackChanged();
    // A page's transition has ended.
    void transitionEnded();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry;

    std::vector<std::unique_ptr<Entry>> _entries;
    QList<QPointer<QWidget>> _overlays;
    QPointer<QWidget> _header;

    Entry* insertRoute(QWidget* page, Transition transition, RouteCompletion* completion,
                       QWidget* replacing = nullptr);
    int indexOf(const QWidget* page) const;
    int liveCount() const;
    Entry* liveTop() const;
    void animateTo(Entry* entry, double target);
    void startPop(Entry* entry, QVariant result);
    void finishEntry(Entry* entry);
    void dropEntry(Entry* entry, QVariant result);
    void onPageDestroyed(QObject* page);
    void refresh();
    void focusTop();
    PageFrame computeFrame(int index) const;
    void restack();
    void layoutAll();
};
