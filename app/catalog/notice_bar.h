#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class LineIcon;
class NoticeText;

// The store's notices one at a time in a single line, turning to the next every 4 s;
// a tap opens a sheet with all of them. The home page hands each rebuild's list to the
// same bar, so the shown index and the timer carry over.
class NoticeBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 4000;
    static constexpr int kSlideMs = 420;
    static constexpr int kHeight = 34;
    static constexpr QRgb kTagFill = 0xFFFF4D4F;
    static constexpr QRgb kTagInk = 0xFFFFFFFF;

    explicit NoticeBar(QStringList notices, QWidget* parent = nullptr);

    QStringList notices() const { return _notices; }
    // The next list of the same bar: the index and the timer carry over, and the shown
    // notice is the one at the index modulo the new count. An empty list stops the timer.
    void setNotices(QStringList notices);
    int index() const { return _index; }
    // The notice at the index modulo the count, so a shorter list never leads outside it.
    QString shownText() const;
    bool isSliding() const { return _sliding; }
    // How far below its place the shown line is, in device pixels, with `progress` of the
    // slide done; and the progress at which a line `offset` pixels low moves up by one.
    static int slideOffset(double progress, double lineDevicePx);
    static double progressAtStep(int offset, double lineDevicePx);
    bool timerActive() const { return _timer.isActive(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The all-notices sheet.
    QCoro::Task<> _all();

Q_SIGNALS:
    void turned(QString text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class NoticeText;
    void tick();
    QRectF textRect() const;
    void paintText(QPainter& p, const QRectF& area) const;
    int slideOffset() const;
    double lineDevicePx() const;
    void slideStep();

    QStringList _notices;
    int _index = 0;
    QTimer _timer;
    // The slide wakes only when the line is due to move by a device pixel.
    QElapsedTimer _slideClock;
    QTimer _slideTimer;
    int _slideMs = kSlideMs;
    bool _sliding = false;
    mutable double _lineHeight = 0;
    bool _pressed = false;
    LineIcon* _chevron = nullptr;
    NoticeText* _text = nullptr;
    // The shown line drawn once per turn; a slide only moves the picture.
    mutable QPixmap _line;
    mutable QString _lineKey;
    mutable int _paintedOffset = 0;
};
