#pragma once

#include <QWidget>

#include <optional>

class HeldLoop;

// The thin bar over a page that loads: with a share it fills that much, without one it
// runs (its length unknown). The track is transparent.
class LoadBar : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kFill = 0xFF0B6BD8;
    static constexpr int kHeight = 2;

    explicit LoadBar(QWidget* parent = nullptr);

    // 0 … 1, or none for the running bar.
    void setShare(std::optional<double> share);
    std::optional<double> share() const { return _share; }
    // Whether the running bar is moving now (it holds while it cannot be seen).
    bool isRunning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();

    std::optional<double> _share;
    HeldLoop* _run = nullptr;
    bool _shown = false;
};
