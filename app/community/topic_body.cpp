/*
 * Shows a topic's text folded to five lines with a "详情" link at the cut, or in full with a "收起"
 * link below. TopicBody works out, for each width, whether the text folds and where to cut it;
 * TopicText draws the resulting parts and reports link taps by their index. The findings are kept
 * per width in `_folds` and dropped when setText brings new text. apply() is the step that puts
 * the current state on screen, so each change of text, width or expansion ends in it. Unfolding
 * may first wait for the rest of the text to load.
 */
#include "community/topic_body.h"

#include "community/readable_ink.h"
#include "core/theme.h"
#include "ui/copy_menu.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/ui.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Counted in heightForWidth and taken off again in apply(); both must use the same value or the
// link lands off its place.
constexpr int kCollapseGap = 2;
// Only what five lines of the widest column can hold is ever measured for the fold, so a
// body of any length folds in bounded time.
constexpr int kScanUnits = 12000;
// A link's address is this prefix and the index of its part, such as "bv:3" for the part at 3, so
// the real address never passes through the browser.
const QString kHref = QStringLiteral("bv:");
const QString kDetailsHref = QStringLiteral("bv:details");

// Used both by the line counting and by the drawn document. Bold text is wider, so differing
// weights would put the cut in the wrong place.
int weightOf(int kind) {
    if (kind == topic::Piece::Tag) return 800;
    if (kind == TopicText::kDetails) return 900;
    return 400;
}

// Worked out anew at each call from the current paper colour, which is how rebuild() notices a
// theme change.
QColor linkInk() {
    return readableInk(QColor::fromRgba(TopicText::kLink), C::paper);
}

// A small text link under the body.
class TextLink : public QWidget {
public:
    TextLink(QString text, std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), _onTap(std::move(onTap)) {
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 2, 0, 2);
        _label = ui::label(text, 13.5, 800, ColorRef::computed(linkInk), 1);
        lay->addWidget(_label, 0, Qt::AlignLeft);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    // Acts on release and only inside the widget, so dragging off before letting go cancels the
    // tap.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }
    // Other keys go to QWidget, which ignores them and so lets the parent have them.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
             event->key() == Qt::Key_Space) &&
            _onTap)
            _onTap();
        else
            QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> _onTap;
    ElidedLabel* _label = nullptr;
};

}  // namespace

// ---------------------------------------------------------------- TopicText

QList<TopicText::Part> TopicText::partsOf(const QList<topic::Piece>& pieces) {
    // Kinds become plain ints because kDetails shares their number space without being a
    // topic::Piece. The order is kept.
    QList<Part> out;
    out.reserve(pieces.size());
    for (const topic::Piece& p : pieces) out.append({int(p.kind), p.text});
    return out;
}

TopicText::TopicText(QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("topicText"));
    setReadOnly(true);
    // The browser must not follow the "bv:" addresses itself; anchorClicked is still emitted and
    // handled below.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumSize(0, 0);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser{background:transparent;}"));
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        const QString href = url.toString();
        // Tested first because this address also begins with the link prefix.
        if (href == kDetailsHref) {
            if (_onDetails) _onDetails();
            return;
        }
        bool ok = false;
        // "bv:3" leaves "3", which selects part 3. The index is checked against the current parts
        // and the kind must be Link before its text is handed on as the address.
        const int i = href.mid(kHref.size()).toInt(&ok);
        if (!ok || i < 0 || i >= _parts.size() || _parts.at(i).kind != topic::Piece::Link || !_onLink) return;
        _onLink(_parts.at(i).text);
    });
    bvTextMenu(this);
}

namespace {

// A document lays itself out again whenever its width is set, the same width too.
void setWidth(QTextDocument& doc, int width) {
    if (doc.textWidth() != width) doc.setTextWidth(width);
}

}  // namespace

// Rewrites the whole document from the parts. A width above 0 is set before the text goes in, so
// the layout at the end of the edit is already the right one; without it the caller sets the width
// later.
void TopicText::fill(QTextDocument& doc, const QList<Part>& parts, const QColor& ink, const QColor& link,
                     int width) {
    doc.clear();
    doc.setDocumentMargin(0);
    doc.setDefaultFont(ui::font(kPx, 400));
    if (width > 0) setWidth(doc, width);
    QTextCursor cursor(&doc);
    // One layout for all the parts, not one for each.
    cursor.beginEditBlock();
    QTextBlockFormat block;
    // The room between lines that makes a line kLineHeight times the text size.
    const double natural = QFontMetricsF(ui::font(kPx, 400)).lineSpacing();
    // Only the missing part is added: for a target of 24 and a natural spacing of 20 that is 4,
    // and never less than 0.
    block.setLineHeight(std::max(0.0, kPx * kLineHeight - natural), QTextBlockFormat::LineDistanceHeight);
    // Set before any text goes in, so paragraphs begun by a newline in a part take the same
    // spacing.
    cursor.setBlockFormat(block);
    for (int i = 0; i < parts.size(); ++i) {
        const Part& part = parts.at(i);
        QTextCharFormat f;
        f.setFont(ui::font(kPx, weightOf(part.kind)));
        f.setForeground(part.kind == topic::Piece::Plain ? ink : link);
        if (part.kind == topic::Piece::Link) {
            f.setFontUnderline(true);
            f.setAnchor(true);
            f.setAnchorHref(kHref + QString::number(i));
        } else if (part.kind == kDetails) {
            f.setAnchor(true);
            f.setAnchorHref(kDetailsHref);
        }
        cursor.insertText(part.text, f);
    }
    cursor.endEditBlock();
}

// Counts lines without building a document and stops one past `most`: with 5 wanted, a text of
// forty lines returns a count of 6 and five ends. A count above `most` therefore means "too long",
// not the real number. Ends are positions in the joined text of the parts; the newline replacement
// is one for one and does not shift them.
TopicText::Lines TopicText::lines(const QList<Part>& parts, int width, int most) {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const Part& p : parts) {
        const int weight = weightOf(p.kind);
        // Only the weight changes the width of the text, so colour and underline are left out.
        if (weight != 400) {
            QTextCharFormat f;
            f.setFont(ui::font(kPx, weight));
            formats.append({int(text.size()), int(p.text.size()), f});
        }
        text += p.text;
    }
    // A new line in the text is a forced break, as a new paragraph is in the document.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, ui::font(kPx, 400));
    layout.setFormats(formats);
    QTextOption option;
    // A run without a break point, such as a long address, is broken anywhere instead of running
    // past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    Lines out;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1, width));
        ++out.count;
        if (out.ends.size() < most) out.ends.append(line.textStart() + line.textLength());
        if (out.count > most) break;
    }
    layout.endLayout();
    return out;
}

// The width is kept at 1 or more, since a text width of -1 means no wrapping to QTextDocument. The
// height is rounded up so that a fraction of a pixel does not clip the last line.
TopicText::Measure TopicText::measure(QTextDocument& doc, int width) {
    setWidth(doc, std::max(1, width));
    int lines = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.layout()) lines += b.layout()->lineCount();
    return {lines, int(std::ceil(doc.size().height()))};
}

void TopicText::setParts(QList<Part> parts) {
    _parts = std::move(parts);
    // Built once it has its width (a new cut comes with a new width): emptied now, so that
    // the width change lays out nothing, and built at the resize or the paint that follows.
    _ink = QColor();
    document()->clear();
    update();
    _measure.reset();
    // The measuring document and the heights belong to the old parts and are wrong for the new
    // ones.
    _heights.clear();
    updateGeometry();
}

// Refills the document only when a colour differs. The invalid `_ink` left by setParts equals no
// real colour, so the first call after new parts always builds them.
void TopicText::rebuild() {
    const QColor ink = C::ink, link = linkInk();
    if (ink == _ink && link == _link) return;
    _ink = ink;
    _link = link;
    fill(*document(), _parts, ink, link, std::max(1, viewport()->width()));
}

// Joined from the parts because the document may be empty until the next resize or paint. For a
// folded body it includes the "详情" label.
QString TopicText::plainText() const {
    QString out;
    for (const Part& p : _parts) out += p.text;
    return out;
}

// Measures in a second document so that a question about some other width does not lay out the
// visible text again. Each answer is kept until the parts change.
int TopicText::heightForWidth(int width) const {
    const auto hit = _heights.find(width);
    if (hit != _heights.end()) return hit->second;
    if (!_measure) {
        _measure = std::make_unique<QTextDocument>();
        fill(*_measure, _parts, C::ink, linkInk());
    }
    const int h = measure(*_measure, width).height;
    _heights.emplace(width, h);
    return h;
}

QSize TopicText::sizeHint() const {
    const int w = std::max(width(), 1);
    return {w, heightForWidth(w)};
}

QSize TopicText::minimumSizeHint() const {
    return {0, 0};
}

void TopicText::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    // Parts not yet built are filled at the new width; built ones only need wrapping again.
    if (!_ink.isValid())
        rebuild();
    else
        setWidth(*document(), viewport()->width());
}

void TopicText::paintEvent(QPaintEvent* event) {
    // A theme change recolours the text: the colours are read when painting.
    rebuild();
    QTextBrowser::paintEvent(event);
}

void TopicText::wheelEvent(QWheelEvent* event) {
    // The page scrolls; the text never does.
    event->ignore();
}

// ---------------------------------------------------------------- TopicBody

TopicBody::TopicBody(TopicBodyArgs args, QWidget* parent)
    : QWidget(parent),
      _a(std::move(args)),
      _expanded(_a.expanded && !_a.more),
      _probe(std::make_unique<QTextDocument>()) {
    // An expanded start counts only when the whole text is present: with `more` set, `_expanded`
    // is false and the text opens through unfold().
    setObjectName(QStringLiteral("topicBody"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Placed by hand: a layout would answer for the body's height and skip the fold.
    _view = new TopicText(this);
    QPointer<TopicBody> self(this);
    _view->setOnDetails([self] {
        if (self) self->unfold();
    });
    // The caller's handler replaces the default opening of the address; it does not run in
    // addition to it.
    _view->setOnLink([self](const QString& url) {
        if (!self) return;
        if (self->_a.onLink)
            self->_a.onLink(url);
        else
            routes::openUrl(self, url);
    });
    _collapse = new TextLink(QStringLiteral("收起"), [self] {
        if (!self) return;
        self->_expanded = false;
        self->apply();
    });
    _collapse->setParent(this);
    _collapse->setObjectName(QStringLiteral("topicCollapse"));
    _collapse->hide();
    // Must come last: it ends in apply(), which uses both the view and the collapse link.
    setText(_a.text, _a.more);
}

void TopicBody::setText(QString text, bool more) {
    text = text.trimmed();
    // The test for empty `_chars` lets the first call through even when the text equals the
    // initial `_text`.
    if (text == _text && more == _a.more && !_chars.isEmpty()) return;
    _text = text;
    _a.more = more;
    // Split by whole characters so that a cut never falls inside one made of several code units,
    // such as many emoji.
    _chars = topic::graphemes(_text.left(kScanUnits));
    _charEnds.clear();
    int at = 0;
    // Running ends in UTF-16 units: characters of size 1, 2 and 1 give 1, 3 and 4. foldAt searches
    // this list, so it must stay ascending.
    for (const QString& c : _chars) _charEnds.append(at += int(c.size()));
    // Every entry depends on the text and on `more`, so none may outlive a change of either.
    _folds.clear();
    _appliedWidth = -1;
    apply();
}

// The fold is measured 2 pixels narrower than the view is placed, and never below zero.
int TopicBody::textWidth(int width) const {
    return std::max(0, width - 2);
}

// Finds whether the text folds at this width and the range in which the cut lies. The entry is
// returned by reference because cutAt and heightForWidth fill in its remaining fields later, when
// they are first asked for; a negative value there means not yet known.
TopicBody::Fold& TopicBody::foldAt(int width) const {
    const auto hit = _folds.find(width);
    if (hit != _folds.end()) return hit->second;
    Fold fold;
    fold.hi = cap(width);
    // These cases fold without any layout: more text is still to load, there are more characters
    // than five lines can hold, or the text is beyond the scan limit.
    if (_a.more || cap(width) < _chars.size() || _text.size() > kScanUnits) {
        fold.foldable = true;
    } else {
        const TopicText::Lines full =
            TopicText::lines(TopicText::partsOf(topic::richPieces(_text)), textWidth(width), kLines);
        fold.foldable = full.count > kLines;
        if (fold.foldable) {
            // The cut lies on the fifth line: after the first four, not beyond the five.
            const QList<int>& ends = full.ends;
            const auto charsUpTo = [this](int pos) {
                // Counts the characters that end at or before `pos`: with ends 1, 3 and 4,
                // position 3 gives 2.
                return int(std::upper_bound(_charEnds.begin(), _charEnds.end(), pos) - _charEnds.begin());
            };
            if (ends.size() == kLines) {
                // The range shrinks to the fifth line plus two characters, which spares most of
                // the trial layouts in cutAt.
                fold.lo = charsUpTo(ends.at(kLines - 2));
                fold.hi = std::min(fold.hi, charsUpTo(ends.at(kLines - 1)) + 2);
            }
        }
    }
    return _folds.emplace(width, fold).first->second;
}

// For a width of 302 the text width is 300, so the bound is 5 * 151 = 755 characters, or the
// length of the text if that is less.
int TopicBody::cap(int width) const {
    // No character is narrower than this, so five lines never hold more.
    return std::min<int>(int(_chars.size()), kLines * (textWidth(width) / 2 + 1));
}

// Each trial lays out the cut text together with its "详情", since the label needs room on the last
// line too. With lo 80 and hi 112, topic::longestFit gets a range of 32 and its k is tried as 80 +
// k characters.
int TopicBody::cutAt(int width) const {
    Fold& fold = foldAt(width);
    if (fold.cut >= 0) return fold.cut;
    const int tw = textWidth(width);
    const auto fits = [&](int k) { return TopicText::lines(foldedParts(k), tw, kLines).count <= kLines; };
    // The lower bound came from the text without the label, so it is tried first and dropped to 0
    // if it does not fit.
    const int lo = fold.lo > 0 && fits(fold.lo) ? fold.lo : 0;
    fold.cut = lo + topic::longestFit(std::max(0, fold.hi - lo), [&](int k) { return fits(lo + k); });
    return fold.cut;
}

// The cut text is one plain part: links and tags in it are not coloured or tappable while folded,
// and only the label reacts.
QList<TopicText::Part> TopicBody::foldedParts(int k) const {
    return {{topic::Piece::Plain, topic::foldedText(_chars, k)},
            {TopicText::kDetails, QStringLiteral("详情")}};
}

bool TopicBody::isFoldable(int width) const {
    return foldAt(width).foldable;
}

QList<TopicText::Part> TopicBody::shownParts(int width) const {
    if (foldAt(width).foldable && !_expanded) return foldedParts(cutAt(width));
    return TopicText::partsOf(topic::richPieces(_text));
}

// Brings parts, geometry and the collapse link in line with the current width and `_expanded`. Any
// change to the text or to `_expanded` must be followed by a call.
void TopicBody::apply() {
    const int w = std::max(1, width());
    _appliedWidth = w;
    const QList<TopicText::Part> parts = shownParts(w);
    // Equal parts are not set again, which would empty and rebuild the document on each resize.
    bool same = parts.size() == _view->parts().size();
    for (int i = 0; same && i < parts.size(); ++i)
        same = parts.at(i).kind == _view->parts().at(i).kind && parts.at(i).text == _view->parts().at(i).text;
    if (!same) _view->setParts(parts);
    const bool collapse = foldAt(w).foldable && _expanded;
    // heightForWidth includes the gap and the link when expanded: a text of 300 and a link of 24
    // give 326, and taking 26 off leaves 300 for the view.
    const int textHeight = heightForWidth(w) - (collapse ? kCollapseGap + _collapse->sizeHint().height() : 0);
    _view->setGeometry(0, 0, w, textHeight);
    _collapse->setVisible(collapse);
    if (collapse) _collapse->setGeometry(0, textHeight + kCollapseGap, w, _collapse->sizeHint().height());
    updateGeometry();
}

QSize TopicBody::sizeHint() const {
    const int w = std::max(width(), 1);
    return {w, heightForWidth(w)};
}

QSize TopicBody::minimumSizeHint() const {
    return {0, 0};
}

// Measured once per run from five one-character lines, at a width where none of them wraps. It
// relies on the body font staying the same.
int TopicBody::fiveLines() const {
    static int height = -1;
    if (height < 0) {
        QTextDocument doc;
        TopicText::fill(doc, {{topic::Piece::Plain, QStringLiteral("一\n一\n一\n一\n一")}}, C::ink, C::ink);
        height = TopicText::measure(doc, 1000).height;
    }
    return height;
}

// Has three answers: the folded height, the full height for text that does not fold, and the full
// height plus gap and collapse link when expanded.
int TopicBody::heightForWidth(int width) const {
    Fold& fold = foldAt(width);
    if (fold.foldable && !_expanded) {
        // Measured without cutting: a cut that needs more than five lines is cut to fill
        // exactly five, and every line of the body is as tall as the next.
        if (fold.cutHeight < 0) {
            const TopicText::Measure whole = [&] {
                // With nothing more to load, a foldable text is known to exceed five lines, so
                // kLines + 1 stands for "too long" and its height of 0 is never used. A loaded
                // beginning may be short, perhaps two lines, and is measured with its label.
                if (!_a.more || _chars.size() > cap(width)) return TopicText::Measure{kLines + 1, 0};
                TopicText::fill(*_probe, foldedParts(int(_chars.size())), C::ink, linkInk(),
                                std::max(1, width));
                return TopicText::measure(*_probe, width);
            }();
            fold.cutHeight = whole.lines <= kLines ? whole.height : fiveLines();
        }
        return fold.cutHeight;
    }
    if (fold.fullHeight < 0) {
        TopicText::fill(*_probe, TopicText::partsOf(topic::richPieces(_text)), C::ink, linkInk(),
                        std::max(1, width));
        fold.fullHeight = TopicText::measure(*_probe, width).height;
    }
    if (!fold.foldable) return fold.fullHeight;
    return fold.fullHeight + kCollapseGap + _collapse->sizeHint().height();
}

void TopicBody::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    apply();
}

// Runs from a tap on the label. Text that is all here opens at once after onView; otherwise the
// load must succeed first.
QCoro::Task<> TopicBody::unfold() {
    if (_unfolding || _expanded) co_return;
    QPointer<TopicBody> self(this);
    if (!_a.more) {
        if (_a.onView) _a.onView();
    } else {
        if (!_a.onLoad) co_return;
        // Keeps a second tap during the wait from starting another load.
        _unfolding = true;
        // Awaited apart.
        QCoro::Task<bool> loading = _a.onLoad();
        const bool ok = co_await std::move(loading);
        // The widget may have been deleted during the wait, so no member may be touched before
        // this test.
        if (!self) co_return;
        _unfolding = false;
        // After a failed load the body stays folded, and since `_unfolding` is already cleared,
        // another tap tries again.
        if (!ok) co_return;
    }
    // The load yields only a success flag, so new text has to come in through setText; this step
    // just opens what `_text` holds.
    _expanded = true;
    apply();
}
