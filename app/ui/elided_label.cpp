#include "ui/elided_label.h"

#include "core/text_cut.h"
#include "core/theme.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr QChar kEllipsis(0x2026);
constexpr int kWrapHintWidth = 360;
// Few visible characters are narrower than a quarter of the font size; text of narrower
// ones (marks, joiners) is taken in larger pieces until its lines are known.
constexpr double kNarrowEm = 0.25;
constexpr int kLineSlack = 8;
constexpr int kGrowth = 4;
constexpr int kMaxGrowths = 3;
// What the size hint measures, and the widest line it asks for (wider than any screen): a
// layout sized from the hint then never asks for a line that holds megabytes.
constexpr qsizetype kHintUnits = 4096;
constexpr int kMaxHintWidth = 8192;
// Layouts kept for widths met before.
constexpr size_t kKeptWidths = 8;

}  // namespace

ElidedLabel::ElidedLabel(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth(), and wrapped text would get
    // the height of the size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setText(QString text) {
    if (text == _text) return;
    _text = std::move(text);
    invalidate();
}

void ElidedLabel::setMaxLines(int lines) {
    lines = std::max(0, lines);
    if (lines == _maxLines) return;
    _maxLines = lines;
    invalidate();
}

void ElidedLabel::setLineHeight(double factor) {
    _lineHeight = std::max(0.0, factor);
    invalidate();
}

void ElidedLabel::setColor(ColorRef color) {
    _color = color;
    // Colour and alignment do not affect the line breaks, so a repaint is enough and the caches
    // stay.
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    _alignment = alignment;
    update();
}

void ElidedLabel::setFontPx(double px, int weight) {
    setFont(ui::font(px, weight));
}

void ElidedLabel::changeEvent(QEvent* event) {
    // setFontPx() has no invalidate() of its own: setFont() leads here. A font inherited from a
    // parent widget takes the same way.
    if (event->type() == QEvent::FontChange) invalidate();
    QWidget::changeEvent(event);
}

void ElidedLabel::invalidate() {
    _layouts.clear();
    _natural.reset();
    _longestLaidOut = 0;
    _counts.clear();
    updateGeometry();
    update();
}

double ElidedLabel::lineBox() const {
    const QFontMetricsF fm(font());
    // QFontInfo gives the pixel size even for a font set in points, where QFont::pixelSize() is
    // -1. A factor of 1.5 at 14 pixels gives a box of 21.
    if (_lineHeight > 0) return _lineHeight * QFontInfo(font()).pixelSize();
    return fm.height();
}

const ElidedLabel::Layout& ElidedLabel::layoutFor(int width) const {
    const auto hit = _layouts.find(width);
    if (hit != _layouts.end()) return hit->second;
    if (_layouts.size() >= kKeptWidths) _layouts.clear();
    Layout layout = build(width, true);
    _counts.emplace(width, int(layout.lines.size()));
    return _layouts.emplace(width, std::move(layout)).first->second;
}

void ElidedLabel::setBreakAfter(QString characters) {
    if (characters == _breakAfter) return;
    _breakAfter = std::move(characters);
    invalidate();
}

ElidedLabel::Layout ElidedLabel::build(int width, bool texts) const {
    const QFontMetricsF fm(font());
    if (_maxLines == 0) {
        if (_text.size() <= kUnlimitedUnits) return buildFrom(_text, false, width, texts, nullptr);
        Layout out =
            buildFrom(textcut::head(_text, kUnlimitedUnits) + kEllipsis, false, width, texts, nullptr);
        out.elided = true;
        return out;
    }
    // Only the start of the text that the lines can hold is laid out; when the lines of that
    // start are not yet the whole text's lines, a larger start is taken.
    const double em = std::max(1.0, double(QFontInfo(font()).pixelSize()));
    const qsizetype perLine = qsizetype(std::ceil(std::max(1, width) / (kNarrowEm * em))) + kLineSlack;
    qsizetype budget = (qsizetype(_maxLines) + 2) * perLine;
    for (int growth = 0;; ++growth, budget *= kGrowth) {
        if (budget >= _text.size()) return buildFrom(_text, false, width, texts, nullptr);
        bool settled = false;
        Layout out = buildFrom(textcut::head(_text, budget), true, width, texts, &settled);
        if (settled) return out;
        if (growth < kMaxGrowths) continue;
        // Text that thin is cut where the budget ends; its last line says so.
        out.elided = true;
        if (out.lines.empty()) out.lines.push_back({});
        Line& last = out.lines.back();
        if (texts && !last.text.endsWith(kEllipsis)) {
            last.text = fm.elidedText(last.text + kEllipsis, Qt::ElideRight, std::max(1, width));
            last.width = fm.horizontalAdvance(last.text);
        }
        return out;
    }
}

ElidedLabel::Layout ElidedLabel::buildFrom(const QString& text, bool cut, int width, bool texts,
                                           bool* settled) const {
    Layout out;
    out.width = width;
    const QFontMetricsF fm(font());
    const double avail = std::max(1, width);
    // Blank lines of the source count as lines; tabs and other controls read as spaces.
    QString source = text;
    source.replace(QLatin1Char('\t'), QLatin1Char(' '));
    source.replace(QLatin1Char('\r'), QString());
    const QStringList paragraphs = source.split(QLatin1Char('\n'));
    const int limit = _maxLines > 0 ? _maxLines : INT_MAX;

    // A zero-width space is a break opportunity that draws nothing; it never reaches a shown line.
    constexpr QChar kBreak(0x200B);
    for (int p = 0; p < paragraphs.size(); ++p) {
        QString para = paragraphs[p];
        if (!_breakAfter.isEmpty()) {
            QString marked;
            marked.reserve(para.size() + para.size() / 4);
            for (QChar c : std::as_const(para)) {
                marked.append(c);
                if (_breakAfter.contains(c)) marked.append(kBreak);
            }
            para = marked;
        }
        noteLaidOut(para.size());
        QTextLayout layout(para, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(avail);
            const int start = line.textStart();
            const int len = line.textLength();
            const bool lastAllowed = int(out.lines.size()) == limit - 1;
            const bool moreAfter = start + len < para.size() || p + 1 < paragraphs.size();
            if (lastAllowed && moreAfter && cut) {
                // The lines so far are the whole text's when the cut lies two full lines
                // further on, or in a later paragraph.
                bool further = p + 1 < paragraphs.size();
                for (int extra = 0; !further && extra < 2; ++extra) {
                    QTextLine next = layout.createLine();
                    if (!next.isValid()) break;
                    next.setLineWidth(avail);
                    further = extra == 1;
                }
                *settled = further;
            }
            if (lastAllowed && moreAfter && !texts) {
                out.lines.push_back({});
                out.elided = true;
                layout.endLayout();
                return out;
            }
            if (lastAllowed && moreAfter) {
                // The last line takes the rest of its paragraph and is cut with an ellipsis.
                QString rest = para.mid(start).remove(kBreak);
                noteLaidOut(rest.size());
                QString shown = fm.elidedText(rest, Qt::ElideRight, avail);
                if (shown == rest) shown = fm.elidedText(rest + kEllipsis, Qt::ElideRight, avail);
                out.lines.push_back({shown, fm.horizontalAdvance(shown)});
                out.elided = true;
                layout.endLayout();
                return out;
            }
            if (texts) {
                QString piece = para.mid(start, len).remove(kBreak);
                while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
                out.lines.push_back({piece, fm.horizontalAdvance(piece)});
            } else {
                out.lines.push_back({});
            }
            if (int(out.lines.size()) >= limit) break;
        }
        layout.endLayout();
        if (para.isEmpty() && int(out.lines.size()) < limit) out.lines.push_back({QString(), 0});
        if (int(out.lines.size()) >= limit) {
            // Filled by complete paragraphs: what follows cannot change them.
            if (cut) *settled = p + 1 < paragraphs.size();
            break;
        }
    }
    return out;
}

int ElidedLabel::heightOf(int lines) const {
    // Rounds the total up, not each line: 3 boxes of 18.4 make 55.2, so 56. Empty text still takes
    // the height of one line.
    return int(std::ceil(std::max(1, lines) * lineBox()));
}

int ElidedLabel::linesAt(int width) const {
    // One line at most is one line whatever the width.
    if (_maxLines == 1) return 1;
    const auto shown = _layouts.find(width);
    if (shown != _layouts.end()) return int(shown->second.lines.size());
    const auto above = _counts.lower_bound(width);
    if (above != _counts.end() && above->first == width) return above->second;
    if (above != _counts.end() && above != _counts.begin() && std::prev(above)->second == above->second)
        return above->second;
    const int n = int(build(width, false).lines.size());
    _counts.emplace(width, n);
    return n;
}

int ElidedLabel::heightForWidth(int width) const {
    return heightOf(linesAt(width));
}

QSize ElidedLabel::sizeHint() const {
    if (!_natural) {
        const QFontMetricsF fm(font());
        const QString measured = textcut::head(_text, kHintUnits);
        noteLaidOut(measured.size());
        double natural = 0;
        for (const QString& para : measured.split(QLatin1Char('\n')))
            natural = std::max(natural, fm.horizontalAdvance(para));
        _natural = natural;
    }
    int w = std::min(int(std::ceil(*_natural)) + 1, kMaxHintWidth);
    // Like a wrapping QLabel, a long text does not ask for a window-wide line.
    if (_maxLines != 1) w = std::min(w, kWrapHintWidth);
    return {w, heightForWidth(w)};
}

QSize ElidedLabel::minimumSizeHint() const {
    // Single-line labels may shrink to nothing and elide; wrapped ones keep one line.
    return {0, int(std::ceil(lineBox()))};
}

int ElidedLabel::lineCount() const {
    return int(layoutFor(width()).lines.size());
}

bool ElidedLabel::isElided() const {
    return layoutFor(width()).elided;
}

QStringList ElidedLabel::shownLines() const {
    QStringList out;
    for (const Line& line : layoutFor(width()).lines) out << line.text;
    return out;
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    const Layout& layout = layoutFor(width());
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(_color.get(C::ink));
    const QFontMetricsF fm(font());
    const double box = lineBox();
    const double total = layout.lines.size() * box;
    double y = 0;
    if (_alignment & Qt::AlignVCenter)
        y = (height() - total) / 2;
    else if (_alignment & Qt::AlignBottom)
        y = height() - total;
    // The glyphs sit in the middle of their line box, like CSS line-height.
    const double lead = (box - (fm.ascent() + fm.descent())) / 2;
    for (const Line& line : layout.lines) {
        double x = 0;
        if (_alignment & Qt::AlignHCenter)
            x = (width() - line.width) / 2;
        else if (_alignment & Qt::AlignRight)
            x = width() - line.width;
        // drawText() takes the baseline. With a box of 21, ascent 13 and descent 4, the lead is 2
        // and the baseline lies 15 below the top of the box.
        p.drawText(QPointF(x, y + lead + fm.ascent()), line.text);
        y += box;
    }
}

namespace ui {

double lineHint(const QFontMetricsF& fm, const QString& text) {
    return std::min(fm.horizontalAdvance(textcut::head(text, kHintUnits)), double(kMaxHintWidth));
}

QString elideLine(const QFontMetrics& fm, const QString& text, int width) {
    width = std::max(0, width);
    // The line height is more than the font size: half of it stands in for the size, so the
    // start taken is, if anything, longer than needed.
    const double em = std::max(1.0, fm.height() / 2.0);
    qsizetype budget = qsizetype(std::ceil(width / (kNarrowEm * em))) + kLineSlack;
    for (int growth = 0;; ++growth, budget *= kGrowth) {
        if (text.size() <= budget) return fm.elidedText(text, Qt::ElideRight, width);
        // A start wider than the line elides where the whole text would.
        const QString start = textcut::head(text, budget);
        const QString shown = fm.elidedText(start, Qt::ElideRight, width);
        if (shown != start) return shown;
        if (growth == kMaxGrowths) return fm.elidedText(start + kEllipsis, Qt::ElideRight, width);
    }
}

ElidedLabel* label(const QString& text, double px, int weight, ColorRef color, int maxLines,
                   double lineHeight) {
    // Made without a parent, so the caller has to give it one, for instance by adding it to a
    // widget's layout.
    auto* l = new ElidedLabel(text);
    l->setFontPx(px, weight);
    l->setColor(std::move(color));
    l->setMaxLines(maxLines);
    if (lineHeight > 0) l->setLineHeight(lineHeight);
    return l;
}

}  // namespace ui
