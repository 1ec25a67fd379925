#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QVariantAnimation>

#include <functional>
#include <optional>

class QWidget;

// Keeps the corner cat off the page's own controls: while the pointer or the keyboard focus
// is on a control the cat lies over, the cat slides down out of the page, and it comes back
// once neither is. The cat's slot is placed only through this object.
class CatAside : public QObject {
    Q_OBJECT
public:
    // `slot` holds the cat on `page`; `content` holds the page's controls; `region` is where
    // the cat takes taps, in the slot's coordinates.
    CatAside(QWidget* page, QWidget* slot, QWidget* content, std::function<QRegion()> region);

    // Where the slot rests, in the page's coordinates; the slot moves there (or stays aside).
    void setHome(QPoint home);
    // The content moved under the cat (a scroll, a new layout): looks again.
    void recheck();
    bool isAside() const { return _aside; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The cat's region where it rests, in the page's coordinates.
    QRegion homeRegion() const;
    // The page's scroll view, in the page's coordinates.
    QRect viewRect() const;
    // A control partly covered by the cat where it rests (only what of it is in view).
    bool beneath(const QWidget* control) const;
    // The control of the content under that point of the page, the cat left out.
    QWidget* controlAt(QPoint pagePos) const;
    void update();
    void place();

    QWidget* _page;
    QWidget* _slot;
    QWidget* _content;
    std::function<QRegion()> _region;
    QPoint _home;
    std::optional<QPoint> _pointer;  // in the page's coordinates, while it is over the window
    QPointer<QWidget> _focusOn;
    bool _aside = false;
    double _shift = 0;  // 0 at home … 1 aside
    QVariantAnimation _anim;
};
