#pragma once

#include "ui/tap_area.h"

#include <QString>
#include <QVariantAnimation>

#include <functional>

class ElidedLabel;

// One tab of a community tab row: the label, and under it a bar that grows to 18 when chosen.
class TabLabel : public TapArea {
    Q_OBJECT
public:
    static constexpr int kUnderline = 18;
    static constexpr int kUnderlineMs = 200;

    TabLabel(const QString& text, bool current, std::function<void()> onTap, QWidget* parent = nullptr);

    QString text() const;
    bool isCurrent() const { return _current; }
    void setCurrent(bool current);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ElidedLabel* _label = nullptr;
    bool _current;
    double _bar;
    QVariantAnimation _anim;
};
