#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class ElidedLabel;
class IconBtn;
class NetImg;

// A screenshot thumbnail of fixed height whose width follows the picture's aspect ratio.
// Ratios learnt once are kept for the whole run, so a strip shown again lays out at once.
class FitShot : public QWidget {
    Q_OBJECT
public:
    static constexpr double kUnknownRatio = 1.4;
    static constexpr double kMinRatio = 0.42;
    static constexpr double kMaxRatio = 2.2;
    static constexpr int kWidthMs = 220;

    static double widthFor(std::optional<double> ratio, double height);
    static std::optional<double> knownRatio(const QString& url);

    FitShot(QString url, double height, QWidget* parent = nullptr);

    QString url() const { return _url; }
    std::optional<double> ratio() const { return _ratio; }
    // Where the width is heading; the shown width may still be on its way.
    double targetWidth() const { return widthFor(_ratio, _height); }
    bool isAnimating() const { return _anim.state() == QAbstractAnimation::Running; }
    NetImg* image() const { return _image; }
    void setClipRadius(double radius);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> learnRatio();
    void setShownWidth(double width);

    QString _url;
    double _height;
    std::optional<double> _ratio;
    double _radius = 0;
    NetImg* _image = nullptr;
    QVariantAnimation _anim;
};

// One page of the viewer: the picture's card, centred, with its zoom-and-pan view.
class ShotPage : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.8;
    static constexpr double kMaxScale = 2.5;

    explicit ShotPage(QString url, QWidget* parent = nullptr);

    QString url() const { return _url; }
    QWidget* card() const { return _card; }
    NetImg* image() const { return _image; }
    double scale() const { return _scale; }
    // Zooms about a point of the card (in card coordinates), within the limits.
    void zoomAt(QPointF at, double factor);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeCard();
    void placeImage();

    QString _url;
    QWidget* _card = nullptr;
    QWidget* _view = nullptr;
    NetImg* _image = nullptr;
    double _scale = 1;
    QPointF _pan;
    QPointF _dragFrom;
    bool _dragging = false;
};

// The pages side by side, one per screen width, built when they first come into view;
// the arrow keys move one page in 200 ms.
class ShotPager : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageMs = 200;

    ShotPager(QStringList urls, int index, QWidget* parent = nullptr);

    int count() const { return int(_urls.size()); }
    int page() const { return _page; }
    // Animated unless told otherwise; outside the list it stays where it is.
    void goTo(int page, bool animated = true);
    // The pages built so far, by index (null for those never shown).
    ShotPage* builtPage(int index) const;
    bool isAnimating() const { return _anim.state() == QAbstractAnimation::Running; }

Q_SIGNALS:
    void pageChanged(int page);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPages();

    QStringList _urls;
    QList<QPointer<ShotPage>> _pages;
    int _page = 0;
    double _offset = 0;  // in pages
    QVariantAnimation _anim;
};

// The full-screen viewer page: save and close above, the pager, the "n / m" counter below.
class ShotViewer : public QWidget {
    Q_OBJECT
public:
    ShotViewer(QStringList urls, int index, QWidget* parent = nullptr);

    ShotPager* pager() const { return _pager; }
    int index() const { return _index; }
    QString counterText() const;
    bool saving() const { return _saving; }

    QCoro::Task<> save();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setIndex(int index);
    void placeTurns();

    QStringList _urls;
    int _index = 0;
    bool _saving = false;
    ShotPager* _pager = nullptr;
    ElidedLabel* _counter = nullptr;
    // The previous and next buttons over the pager's edges: paging with the mouse.
    QWidget* _previous = nullptr;
    QWidget* _next = nullptr;
};

// Opens the viewer over the nearest navigator of `context` at `index`; returns once it is
// pushed. Nothing opens for an empty list.
void showShots(QWidget* context, QStringList urls, int index);
