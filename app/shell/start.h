#pragma once

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class Navigator;

// Durations of the splash; tests shorten them.
struct SplashTiming {
    std::chrono::milliseconds entrance{500};
    std::chrono::milliseconds handOver{900};
    std::chrono::milliseconds fade{320};
};

// Limits and collaborators of the start sequence. Empty functions take the real ones;
// tests shorten the limits and slow down or fail single steps.
struct StartConfig {
    std::chrono::milliseconds windowReadyLimit{8000};
    std::chrono::milliseconds windowPreparedLimit{8000};
    std::chrono::milliseconds apiInitLimit{15000};
    std::chrono::milliseconds versionLimit{3000};
    std::chrono::milliseconds indexRefreshDelay{3000};
    SplashTiming splash;
    std::function<QCoro::Task<>()> initApi;
    std::function<QCoro::Task<QString>()> readVersion;
    std::function<void()> refreshIndex;
    // The page the splash hands over to; the shell when empty.
    std::function<QWidget*()> makeShell;
};

// Whether a view of this logical size asks for the portrait lock (phones only).
bool wantsPortraitLock(QSizeF logicalSize);

// What the host shows in its window: the launch panel while the start sequence runs or
// after it failed, then the root frame.
class AppRoot : public QWidget {
    Q_OBJECT
public:
    explicit AppRoot(StartConfig config = {}, QWidget* parent = nullptr);

    // Shows the loading panel and runs the start sequence.
    void start();
    // The mounted frame: the launch panel or the BvApp.
    QWidget* frame() const { return _frame; }

Q_SIGNALS:
    // The sequence ended: true when BvApp is mounted, false on the failed panel.
    void started(bool ok);

private:
    QCoro::Task<> _startStore();
    void mount(QWidget* frame);
    void showPanel(bool failed);

    StartConfig _config;
    QPointer<QWidget> _frame;
    int _run = 0;
};

// Passes its child the surrounding media information with the text scale clamped to
// 0.9 to 1.2; it sits above every page of the root frame.
class Adaptive : public QWidget {
    Q_OBJECT
public:
    explicit Adaptive(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    // The scale the pages below see; a platform scale that is not given counts as 1.0.
    static double textScale();
    static double clampTextScale(double scale);

private:
    QWidget* _child;
};

// The splash: the logo block fades and slides in, then hands over to the shell.
class Splash : public QWidget {
    Q_OBJECT
public:
    explicit Splash(SplashTiming timing = {}, QWidget* parent = nullptr);

    // The entrance progress, 0 to 1.
    double entrance() const;

Q_SIGNALS:
    // The hand-over time has come while the splash is still mounted.
    void handOver();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SplashTiming _timing;
    QTimer _splashTimer;
    QVariantAnimation c;
    QPixmap _logo;
    bool _started = false;
};

// The root application frame: the themed root navigator whose first page is the splash.
class BvApp : public QWidget {
    Q_OBJECT
public:
    explicit BvApp(SplashTiming timing = {}, std::function<QWidget*()> makeShell = {},
                   QWidget* parent = nullptr);

    Navigator* navigator() const { return _navigator; }

private:
    void rebuild();
    void onPlatformBrightness();
    void showShell();

    Navigator* _navigator = nullptr;
    SplashTiming _timing;
    std::function<QWidget*()> _makeShell;
};
