#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

// One step of the product's story.
struct StoryStep {
    QString time;
    QString title;
    QString text;
    // A glyph name, or "cat" for the mascot.
    QString picture;
    QRgb color;
};

// The story as an auto-playing card: nine steps of 4.2 s each, cycling for ever. A tap on
// the left third goes back, elsewhere forward; a long press holds the timer.
class StoryPlayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStepMs = 4200;
    static constexpr int kHeight = 300;
    static constexpr int kColorMs = 300;
    static constexpr int kSwapMs = 350;
    static constexpr int kLongPressMs = 500;

    static const QList<StoryStep>& steps();
    // "03 / 09" for index 2.
    static QString counterText(int index);

    explicit StoryPlayer(QWidget* parent = nullptr);

    int step() const { return _step; }
    // Shows `step` modulo 9 (one below 0 or one above 8 wrap) and restarts the timer.
    void go(int step);
    // The current step's share of its time, 0 … 1.
    double progress() const;
    bool paused() const { return _timer.state() == QAbstractAnimation::Paused; }
    bool running() const { return _timer.state() == QAbstractAnimation::Running; }
    QColor textColor() const;
    QColor cardColor() const { return _color; }
    QWidget* content() const { return _current; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF cardRect() const;
    QRect contentRect() const;
    void swapContent();
    void placeContent(double t);

    int _step = 0;
    QVariantAnimation _timer;
    QVariantAnimation _colorAnim;
    QVariantAnimation _swap;
    QColor _color;
    QTimer _longPress;
    bool _pressed = false;
    bool _holding = false;
    QPointer<QWidget> _current;
    QPointer<QWidget> _leaving;
    // The time scale when the player was made; it paces the steps, colours and swaps.
    double _scale;
};

// The "about" page of the help menu: the product, what it does, its story, the team,
// three promises and the web site's filing line. Everything it shows is constant.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    struct Member {
        QString handle;
        // A web address of an image, or "asset:" and a path among the application's assets.
        QString avatar;
    };
    static const QList<Member>& members();
    static QString filingLine();

    explicit AboutPage(QWidget* parent = nullptr);

    StoryPlayer* story() const { return _story; }
    QList<QWidget*> memberCells() const { return _cells; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StoryPlayer* _story = nullptr;
    QList<QWidget*> _cells;
};
