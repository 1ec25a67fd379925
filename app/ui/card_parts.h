#pragma once

#include "ui/style.h"

#include <QLayout>
#include <QList>
#include <QPainterPath>
#include <QStringList>
#include <QWidget>

class ElidedLabel;
class LineIcon;

// Small parts shared by the card files.
namespace cardparts {

// Line icon paths in the 24-unit box, by name (window, laptop, terminal, android, phone,
// globe, puzzle, devices, chevronRight, plane, bubble, check).
QStringList glyphPaths(const QString& name);
LineIcon* glyph(const QString& name, double size, ColorRef color, double stroke = 2);

// The dot pattern over the pastel headers.
void paintDots(QPainter& p, const QRectF& area);

// A 2-high rule in C.line.
QWidget* rule();

// Items left to right, wrapping into lines; with centred set, the items of a line are
// centred vertically on it.
class FlowLayout : public QLayout {
public:
    FlowLayout(int hSpacing, int vSpacing, bool centred, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
    int _h;
    int _v;
    bool _centred;
};

}  // namespace cardparts
