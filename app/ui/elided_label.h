#pragma once

#include "ui/style.h"

#include <QTextLayout>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

// Plain text that wraps at word boundaries and ends with an ellipsis after a number of
// lines (QLabel can only elide a single line). maxLines 0 means no limit.
// Outside text can be megabytes long: a label lays out only what its lines can hold, and a
// label without a line limit shows at most kUnlimitedUnits and ends what it cuts with an
// ellipsis.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    // Far beyond any text written to be read whole in a label (about 250 lines of Chinese
    // at a page's width), and still laid out within a frame.
    static constexpr qsizetype kUnlimitedUnits = 10000;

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
    // The most code units handed to text layout or measuring at once since the text was
    // set: bounded by what the lines can hold, not by the text's length.
    qsizetype longestLaidOut() const { return _longestLaidOut; }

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
    // Lays out `text`, the start of the label's text (`cut` when it is shorter). `settled`
    // tells whether the lines are the ones the whole text gives.
    Layout buildFrom(const QString& text, bool cut, int width, bool texts, bool* settled) const;
    const Layout& layoutFor(int width) const;
    // The number of lines at `width`, from the widths measured so far when they tell it.
    int linesAt(int width) const;
    double lineBox() const;
    void noteLaidOut(qsizetype units) const { _longestLaidOut = std::max(_longestLaidOut, units); }
    int heightOf(int lines) const;
    void invalidate();

    QString _text;
    QString _breakAfter;
    int _maxLines = 0;
    double _lineHeight = 0;
    ColorRef _color;
    Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignTop;
    // Shown lines per width, so going back and forth between a few widths lays out nothing.
    mutable std::map<int, Layout> _layouts;
    mutable std::optional<double> _natural;
    mutable qsizetype _longestLaidOut = 0;
    // Measured widths and their line counts. Lines never grow with the width, so a width
    // between two that have the same count has that count too.
    mutable std::map<int, int> _counts;
};

namespace ui {

// One line of outside text for a part that draws it itself: its width as a size hint
// (measured as far as a label's hint is, never wider than a screen) and the text cut with
// an ellipsis to `width`, reading only as much of it as the width can show.
double lineHint(const QFontMetricsF& fm, const QString& text);
QString elideLine(const QFontMetrics& fm, const QString& text, int width);

// A plain-text label at a size and weight; maxLines 0 = no limit, lineHeight 0 = the font's.
ElidedLabel* label(const QString& text, double px, int weight, ColorRef color, int maxLines = 1,
                   double lineHeight = 0);

}  // namespace ui
