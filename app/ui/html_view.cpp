#include "ui/html_view.h"

#include "core/html_cut.h"
#include "core/image_loader.h"
#include "core/picture_box.h"
#include "core/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPointer>
#include <QResizeEvent>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// What stands in for a picture that is loading, failed or was refused: nothing to see,
// and no broken-image mark.
QImage nothing() {
    QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    return blank;
}

}  // namespace

HtmlView::HtmlView(HtmlViewArgs args, QWidget* parent) : QTextBrowser(parent), _a(std::move(args)) {
    setObjectName(QStringLiteral("htmlView"));
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(0);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser{background:transparent;}"));
    document()->setDocumentMargin(0);
    document()->setDefaultFont(ui::font(_a.fontPx, 400));
    document()->setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(C::blue().name()));
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (_a.onLink) _a.onLink(url.toString());
    });
    // The text edit keeps an empty page until its first resize, so none of this lays the
    // document out.
    document()->setUndoRedoEnabled(false);
    const HtmlCut shown = cutHtml(_a.html, kMaxUnits);
    _cut = shown.cut;
    setHtml(shown.html);
    if (_cut) addCutNote();
    notePictures();
    applyFormat();
    applyInk();
}

void HtmlView::addCutNote() {
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    QTextBlockFormat block;
    block.setTopMargin(_a.fontPx);
    QTextCharFormat note;
    note.setFontItalic(true);
    note.setProperty(QTextFormat::FontPixelSize, int(std::lround(_a.fontPx * 0.87)));
    end.insertBlock(block, note);
    end.insertText(QStringLiteral("……") + cutNote(), note);
}

void HtmlView::notePictures() {
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !f.charFormat().isImageFormat()) continue;
            const QTextImageFormat format = f.charFormat().toImageFormat();
            const auto attr = [&format](QTextFormat::Property p) {
                return format.hasProperty(p) ? format.doubleProperty(p) : 0.0;
            };
            // Every character of a fragment is a picture of the same source.
            for (int i = 0; i < f.length(); ++i)
                _boxes.append({f.position() + i, format, attr(QTextFormat::ImageWidth),
                               attr(QTextFormat::ImageHeight)});
            const QString url = format.name();
            if (NetImageLoader::acceptable(url) && !_pictures.contains(url)) {
                const QImage hit = NetImageLoader::I().cached(url);
                if (!hit.isNull()) _pictures.insert(url, hit);
            }
        }
    }
}

void HtmlView::boxPictures(const QString& url) {
    if (_width <= 0) return;
    QTextCursor cursor(document());
    for (const Picture& p : std::as_const(_boxes)) {
        const QString name = p.format.name();
        if (!url.isEmpty() && name != url) continue;
        QTextImageFormat format = p.format;
        const std::optional<QSizeF> box =
            _failed.contains(name)
                ? std::nullopt
                : pictureBox(p.widthAttr, p.heightAttr, _pictures.value(name).size(), _width);
        if (box) {
            format.setWidth(box->width());
            format.setHeight(box->height());
        } else {
            format.clearProperty(QTextFormat::ImageWidth);
            format.clearProperty(QTextFormat::ImageHeight);
        }
        cursor.setPosition(p.position);
        cursor.setPosition(p.position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
}

void HtmlView::applyFormat() {
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    // The room between lines that brings a line of body text to lineHeight times the text
    // size. A proportional height would multiply the font's own line spacing, and a line
    // holding a picture by its whole height.
    const double natural = QFontMetricsF(ui::font(_a.fontPx, 400)).lineSpacing();
    format.setLineHeight(std::max(0.0, _a.fontPx * _a.lineHeight - natural),
                         QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
}

void HtmlView::applyInk() {
    const QColor ink = _a.color.get(C::ink);
    QPalette pal = palette();
    if (pal.color(QPalette::Text) == ink) return;
    pal.setColor(QPalette::Text, ink);
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
}

QVariant HtmlView::loadResource(int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource) return QVariant();
    const QString url = name.toString();
    if (!NetImageLoader::acceptable(url)) return nothing();
    const QImage hit = NetImageLoader::I().cached(url);
    if (!hit.isNull()) {
        // Cached since the view noted its pictures: its box follows once this layout is over.
        if (!_pictures.contains(url))
            QTimer::singleShot(0, this, [this, url] {
                boxPictures(url);
                if (_width > 0) fitHeight();
            });
        _pictures.insert(url, hit);
        return fitted(hit);
    }
    if (!_asked.contains(url)) {
        _asked.insert(url);
        fetchPicture(name);
    }
    return nothing();
}

QCoro::Task<> HtmlView::fetchPicture(QUrl url) {
    QPointer<HtmlView> self(this);
    // Awaited apart.
    QCoro::Task<QImage> loading = NetImageLoader::I().load(url.toString());
    const QImage picture = co_await std::move(loading);
    if (!self) co_return;
    // A picture that never comes leaves no empty box behind.
    if (picture.isNull()) {
        _failed.insert(url.toString());
        boxPictures(url.toString());
        if (_width > 0) fitHeight();
        co_return;
    }
    _pictures.insert(url.toString(), picture);
    document()->addResource(QTextDocument::ImageResource, url, fitted(picture));
    // Only the lines that hold this picture are laid out again.
    boxPictures(url.toString());
    if (_width > 0) fitHeight();
}

QImage HtmlView::fitted(const QImage& picture) const {
    const int room = std::max(1, viewport()->width());
    return picture.width() > room ? picture.scaledToWidth(room, Qt::SmoothTransformation) : picture;
}

void HtmlView::fitHeight() {
    const int h = int(std::ceil(document()->size().height()));
    if (h != height()) setFixedHeight(h);
}

void HtmlView::resizeEvent(QResizeEvent* event) {
    const int width = viewport()->width();
    if (width <= 0 || width == _width) {
        QTextBrowser::resizeEvent(event);
        return;
    }
    // An empty page lays nothing out while the pictures are fitted to the new width; the
    // text edit's resize then lays the document out once, at that width.
    document()->setPageSize(QSizeF(0, 0));
    _width = width;
    ++_layouts;
    for (auto it = _pictures.cbegin(); it != _pictures.cend(); ++it)
        document()->addResource(QTextDocument::ImageResource, QUrl(it.key()), fitted(it.value()));
    boxPictures();
    QTextBrowser::resizeEvent(event);
    if (document()->pageSize().width() != width) document()->setTextWidth(width);
    fitHeight();
}

void HtmlView::changeEvent(QEvent* event) {
    // The text edit would put the widget's font on the document, laying it out again in
    // the wrong size; the document keeps the reader's own.
    if (event->type() == QEvent::FontChange) {
        QAbstractScrollArea::changeEvent(event);
        return;
    }
    QTextBrowser::changeEvent(event);
}

void HtmlView::paintEvent(QPaintEvent* event) {
    // The palette is read when painting, so a theme change recolours the text.
    applyInk();
    QTextBrowser::paintEvent(event);
}

void HtmlView::wheelEvent(QWheelEvent* event) {
    // The page scrolls; the text never does.
    event->ignore();
}
