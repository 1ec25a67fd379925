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

constexpr int kCollapseGap = 2;
// Only what five lines of the widest column can hold is ever measured for the fold, so a
// body of any length folds in bounded time.
constexpr int kScanUnits = 12000;
const QString kHref = QStringLiteral("bv:");
const QString kDetailsHref = QStringLiteral("bv:details");

int weightOf(int kind) {
    if (kind == topic::Piece::Tag) return 800;
    if (kind == TopicText::kDetails) return 900;
    return 400;
}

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
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }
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
    QList<Part> out;
    out.reserve(pieces.size());
    for (const topic::Piece& p : pieces) out.append({int(p.kind), p.text});
    return out;
}

TopicText::TopicText(QWidget* parent) : QTextBrowser(parent), _measure(std::make_unique<QTextDocument>()) {
    setObjectName(QStringLiteral("topicText"));
    setReadOnly(true);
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
        if (href == kDetailsHref) {
            if (_onDetails) _onDetails();
            return;
        }
        bool ok = false;
        const int i = href.mid(kHref.size()).toInt(&ok);
        if (!ok || i < 0 || i >= _parts.size() || _parts.at(i).kind != topic::Piece::Link || !_onLink) return;
        _onLink(_parts.at(i).text);
    });
    bvTextMenu(this);
}

void TopicText::fill(QTextDocument& doc, const QList<Part>& parts, const QColor& ink, const QColor& link) {
    doc.clear();
    doc.setDocumentMargin(0);
    doc.setDefaultFont(ui::font(kPx, 400));
    QTextCursor cursor(&doc);
    QTextBlockFormat block;
    // The room between lines that makes a line kLineHeight times the text size.
    const double natural = QFontMetricsF(ui::font(kPx, 400)).lineSpacing();
    block.setLineHeight(std::max(0.0, kPx * kLineHeight - natural), QTextBlockFormat::LineDistanceHeight);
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
}

TopicText::Measure TopicText::measure(QTextDocument& doc, int width) {
    doc.setTextWidth(std::max(1, width));
    int lines = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.layout()) lines += b.layout()->lineCount();
    return {lines, int(std::ceil(doc.size().height()))};
}

void TopicText::setParts(QList<Part> parts) {
    _parts = std::move(parts);
    _ink = QColor();
    rebuild();
    fill(*_measure, _parts, C::ink, linkInk());
    _heights.clear();
    updateGeometry();
}

void TopicText::rebuild() {
    const QColor ink = C::ink, link = linkInk();
    if (ink == _ink && link == _link) return;
    _ink = ink;
    _link = link;
    fill(*document(), _parts, ink, link);
    document()->setTextWidth(viewport()->width());
}

QString TopicText::plainText() const {
    QString out;
    for (const Part& p : _parts) out += p.text;
    return out;
}

int TopicText::heightForWidth(int width) const {
    const auto hit = _heights.find(width);
    if (hit != _heights.end()) return hit->second;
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
    document()->setTextWidth(viewport()->width());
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
    setObjectName(QStringLiteral("topicBody"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(kCollapseGap);
    _view = new TopicText;
    QPointer<TopicBody> self(this);
    _view->setOnDetails([self] {
        if (self) self->unfold();
    });
    _view->setOnLink([self](const QString& url) {
        if (!self) return;
        if (self->_a.onLink)
            self->_a.onLink(url);
        else
            routes::openUrl(self, url);
    });
    lay->addWidget(_view);
    _collapse = new TextLink(QStringLiteral("收起"), [self] {
        if (!self) return;
        self->_expanded = false;
        self->apply();
    });
    _collapse->setObjectName(QStringLiteral("topicCollapse"));
    _collapse->hide();
    lay->addWidget(_collapse);
    setText(_a.text, _a.more);
}

void TopicBody::setText(QString text, bool more) {
    text = text.trimmed();
    if (text == _text && more == _a.more && !_chars.isEmpty()) return;
    _text = text;
    _a.more = more;
    _chars = topic::graphemes(_text.left(kScanUnits));
    _folds.clear();
    _appliedWidth = -1;
    apply();
}

int TopicBody::textWidth(int width) const {
    return std::max(0, width - 2);
}

const TopicBody::Fold& TopicBody::foldAt(int width) const {
    const auto hit = _folds.find(width);
    if (hit != _folds.end()) return hit->second;
    const int tw = textWidth(width);
    const QColor ink = C::ink, link = linkInk();
    // No character is narrower than this, so five lines never hold more.
    const int cap = std::min<int>(int(_chars.size()), kLines * (tw / 2 + 1));
    Fold fold;
    if (_a.more || cap < _chars.size() || _text.size() > kScanUnits) {
        fold.foldable = true;
    } else {
        TopicText::fill(*_probe, TopicText::partsOf(topic::richPieces(_text)), ink, link);
        fold.foldable = TopicText::measure(*_probe, tw).lines > kLines;
    }
    if (fold.foldable) {
        fold.cut = topic::longestFit(cap, [&](int k) {
            TopicText::fill(*_probe,
                            {{topic::Piece::Plain, topic::foldedText(_chars, k)},
                             {TopicText::kDetails, QStringLiteral("详情")}},
                            ink, link);
            return TopicText::measure(*_probe, tw).lines <= kLines;
        });
    }
    return _folds.emplace(width, fold).first->second;
}

bool TopicBody::isFoldable(int width) const {
    return foldAt(width).foldable;
}

QList<TopicText::Part> TopicBody::shownParts(int width) const {
    const Fold& fold = foldAt(width);
    if (fold.foldable && !_expanded)
        return {{topic::Piece::Plain, topic::foldedText(_chars, fold.cut)},
                {TopicText::kDetails, QStringLiteral("详情")}};
    return TopicText::partsOf(topic::richPieces(_text));
}

void TopicBody::apply() {
    const int w = std::max(1, width());
    _appliedWidth = w;
    const QList<TopicText::Part> parts = shownParts(w);
    bool same = parts.size() == _view->parts().size();
    for (int i = 0; same && i < parts.size(); ++i)
        same = parts.at(i).kind == _view->parts().at(i).kind && parts.at(i).text == _view->parts().at(i).text;
    if (!same) _view->setParts(parts);
    _collapse->setVisible(foldAt(w).foldable && _expanded);
    updateGeometry();
}

int TopicBody::heightForWidth(int width) const {
    Fold& fold = const_cast<Fold&>(foldAt(width));
    const bool folded = fold.foldable && !_expanded;
    int& known = folded ? fold.cutHeight : fold.fullHeight;
    if (known < 0) {
        TopicText::fill(*_probe, shownParts(width), C::ink, linkInk());
        known = TopicText::measure(*_probe, width).height;
    }
    if (folded || !fold.foldable) return known;
    return known + kCollapseGap + _collapse->sizeHint().height();
}

void TopicBody::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != _appliedWidth) apply();
}

QCoro::Task<> TopicBody::unfold() {
    if (_unfolding || _expanded) co_return;
    QPointer<TopicBody> self(this);
    if (!_a.more) {
        if (_a.onView) _a.onView();
    } else {
        if (!_a.onLoad) co_return;
        _unfolding = true;
        // Awaited apart.
        QCoro::Task<bool> loading = _a.onLoad();
        const bool ok = co_await std::move(loading);
        if (!self) co_return;
        _unfolding = false;
        if (!ok) co_return;
    }
    _expanded = true;
    apply();
}
