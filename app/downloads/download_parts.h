#pragma once

#include "downloads/download_task.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class PillBtn;

// Parts shared by the progress sheet and the download manager.

// The progress bar: a value, or a moving segment when there is none.
class DownloadBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 10;
    static constexpr int kLoopMs = 1300;

    explicit DownloadBar(QWidget* parent = nullptr);

    // 0 … 1, or none for the moving segment.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return _value; }
    bool isMoving() const { return !_value.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void animate();

    std::optional<double> _value = 0.0;
    double _phase = 0;
    QVariantAnimation _loop;
};

// One button of a task's row: a pill with a label, or a square one with an icon.
struct RowButton {
    enum class Look { Plain, Main, Warning };
    QString label;
    Look look = Look::Plain;
    std::function<void()> onTap;
    QStringList icon = {};  // line-icon paths: a square button instead of a pill
    QString tip = {};
};

// A row of buttons, pills sharing the width; it is rebuilt only when its buttons change.
class ButtonRow : public QWidget {
    Q_OBJECT
public:
    // `pillName` and `iconName` are the buttons' object names.
    ButtonRow(double height, QString pillName, QString iconName, QWidget* parent = nullptr);
    void setButtons(QList<RowButton> buttons);

private:
    double _height;
    QString _pillName;
    QString _iconName;
    QStringList _shown;
    QHBoxLayout* _row;
};

// Opens a finished file with its program; what went wrong shows as a toast.
void openTaskFile(QWidget* context, const DownloadTaskPtr& task);
