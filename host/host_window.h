#pragma once

#include <QWidget>

#include <functional>

// The one top-level window of the process. It holds the application's view as its only
// direct child, filling it; everything inside is drawn by the application.
class HostWindow : public QWidget {
    Q_OBJECT
public:
    HostWindow();

    void embedContent(QWidget* child);
    QWidget* content() const { return content_; }

    // Asked when the user closes the window; the application decides what happens.
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    QWidget* content_ = nullptr;
    std::function<void()> closeHandler_;
};
