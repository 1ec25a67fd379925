#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class ElidedLabel;

// A box to tick with its word beside it. A tap (or Space) asks for the opposite value; the
// owner stores it and sets it back, the box never changes by itself. A disabled box is
// drawn faint and takes no taps.
class CheckBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBox = 18;

    CheckBox(QString label, bool checked, std::function<void(bool)> onChanged, QWidget* parent = nullptr);

    bool isChecked() const { return _checked; }
    void setChecked(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void tap();

    bool _checked;
    std::function<void(bool)> _onChanged;
    ElidedLabel* _label = nullptr;
};
