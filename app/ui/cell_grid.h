#pragma once

#include <QLayout>
#include <QList>

// Items in rows of equal columns, in the order they were added. A cell is either a fixed
// height, a width-to-height ratio, or (neither given) as high as its item asks for the
// column width; a row is as high as its highest cell.
class CellGrid : public QLayout {
public:
    struct Plan {
        int columns = 1;
        int hGap = 0;
        int vGap = 0;
        int cellHeight = 0;  // > 0: every cell this high
        double ratio = 0;    // > 0 (and no cellHeight): width / ratio
    };

    explicit CellGrid(Plan plan, QWidget* parent = nullptr);
    ~CellGrid() override;

    Plan plan() const { return _plan; }
    void setPlan(Plan plan);
    int columnWidth(int width) const;
    // Each item's cell at `width`, relative to (0, 0).
    QList<QRect> place(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int cellHeight(QLayoutItem* item, int columnWidth) const;

    Plan _plan;
    QList<QLayoutItem*> _items;
};
