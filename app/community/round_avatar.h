#pragma once

#include "ui/style.h"

#include <QString>
#include <QWidget>

class NetImg;

struct RoundAvatarArgs {
    QString url = {};
    double size = 40;
    // Outline drawn at the outer edge, then a ring of its own colour inside it.
    double border = 0;
    ColorRef borderColor = {};  // empty: C.line
    double ring = 0;
    QColor ringColor = {};
    // Behind the placeholder, shown without an address and while none loaded.
    ColorRef fill = {};  // empty: C.blueSoft
    QWidget* placeholder = nullptr;
};

// A person's round picture in the community: the avatar clipped to a circle inside an optional
// outline and coloured ring, else a placeholder on a soft fill.
class RoundAvatar : public QWidget {
    Q_OBJECT
public:
    explicit RoundAvatar(RoundAvatarArgs args, QWidget* parent = nullptr);

    NetImg* image() const { return _image; }
    QWidget* placeholder() const { return _a.placeholder; }
    void setUrl(QString url);
    void setRingColor(QColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double inset() const { return _a.border + _a.ring; }
    void place();

    RoundAvatarArgs _a;
    NetImg* _image = nullptr;
};
