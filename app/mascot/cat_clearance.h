#pragma once

#include "mascot/cat_rest.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <optional>

class FloatingCat;
class QWidget;

// Keeps the resting floating cat off the controls of the pages beneath it. It reads where
// they cross the cat's floor, tells the cat's walks where they may end, and once the page
// beneath settles after a scroll, a change of page or of size, lets a cat that covers one
// step aside.
class CatClearance : public QObject {
    Q_OBJECT
public:
    static constexpr int kSettleMs = 250;

    explicit CatClearance(FloatingCat* cat);

    // The stretches of the floor, in the cat's coordinates, under which a control lies.
    QList<CatRest::Span> blocked() const;
    // The clear resting place nearest `wanted`, none when the floor has none.
    std::optional<double> clearPlace(double wanted) const;
    // Looks again once things have been still for kSettleMs.
    void schedule();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void collect(QWidget* widget, const QRect& clip, const QRect& band, QList<CatRest::Span>& out) const;
    void watch(QWidget* widget) const;
    void watchHost(QWidget* parent);
    QWidget* host() const;
    bool badged() const;
    void check();

    FloatingCat* _cat;
    QTimer _settle;
    mutable QList<QPointer<QObject>> _watched;
};
