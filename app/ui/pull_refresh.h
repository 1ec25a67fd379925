#pragma once

#include <QColor>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>

#include <qcoro/qcorotask.h>

#include <functional>

class QVBoxLayout;

// A vertical scroll area that refreshes when it is pulled down past its top: the wheel
// turned on upwards while the content is at its top. An indicator in `color` follows the
// pull and spins while the refresh runs; a second pull meanwhile is ignored.
class RefreshScroll : public QScrollArea {
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<>()>;
    // Wheel travel (in eighths of a degree, as the wheel reports it) that starts a refresh.
    static constexpr int kPullToRefresh = 360;

    RefreshScroll(Refresh onRefresh, QColor color, QWidget* parent = nullptr);

    bool refreshing() const { return _refreshing; }
    double pull() const { return _pull; }
    // Runs the refresh with the indicator, as a completed pull does.
    QCoro::Task<> refresh();
    // Makes the scrolled content a transparent column on the page's own background
    // (vertical scrolling only) and answers the column.
    QVBoxLayout* makeColumn();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void placeIndicator();
    void release();

    Refresh _onRefresh;
    QWidget* _indicator = nullptr;
    bool _refreshing = false;
    double _pull = 0;
    QTimer _idle;  // a pull that stops short springs back
    QVariantAnimation _spin;
};
