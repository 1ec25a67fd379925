#pragma once

#include "ui/style.h"

#include <QTextLayout>
#include <QWidget>

#include <map>
#include <vector>

// Plain text that wraps at word boundaries and ends with an ellipsis after a number of
// lines (QLabel can only elide a single line). maxLines 0 means no limit.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(QString text = {}, QWidget* parent = nullptr);

    QString text() const { return _text; }
    void setText(QString text);

    int maxLines() const { return _maxLines; }
    void setMaxLines(int lines);

    // Line box height as a multiple of the font's pixel size; 0 = the font's own spacing.
    void setLineHeight(double factor);
    void setColor(ColorRef color);
    void setAlignment(Qt::Alignment alignment);
    void setFontPx(double px, int weight);
    // Lines may also break after these characters ("." "-" "_" for a file name), so a long
    // name wraps at its parts rather than mid-word.
    void setBreakAfter(QString characters);

    // Number of lines shown at the current width and whether text was cut.
    int lineCount() const;
    bool isElided() const;
    // The text of each shown line, the last one with its ellipsis when cut.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Line {
        QString text;
        double width = 0;
    };
    struct Layout {
        int width = -1;
        std::vector<Line> lines;
        bool elided = false;
    };

    // `texts` false counts the lines only.
    Layout build(int width, bool texts) const;
    const Layout& layoutFor(int width) const;
    // The number of lines at `width`, from the widths measured so far when they tell it.
    int linesAt(int width) const;
    double lineBox() const;
    int heightOf(int lines) const;
    void invalidate();

    QString _text;
    QString _breakAfter;
    int _maxLines = 0;
    double _lineHeight = 0;
    ColorRef _color;
    Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignTop;
    mutable Layout _cache;
    // Measured widths and their line counts. Lines never grow with the width, so a width
    // between two that have the same count has that count too.
    mutable std::map<int, int> _counts;
};

namespace ui {

// A plain-text label at a size and weight; maxLines 0 = no limit, lineHeight 0 = the font's.
ElidedLabel* label(const QString& text, double px, int weight, ColorRef color, int maxLines = 1,
                   double lineHeight = 0);

}  // namespace ui
