#include "ui/html_view.h"

#include "core/image_loader.h"
#include "core/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPointer>
#include <QResizeEvent>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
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
    setHtml(_a.html);
    applyFormat();
    applyInk();
    fitHeight();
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
    if (!self || picture.isNull()) co_return;
    _pictures.insert(url.toString(), picture);
    document()->addResource(QTextDocument::ImageResource, url, fitted(picture));
    document()->markContentsDirty(0, document()->characterCount());
    fitHeight();
}

QImage HtmlView::fitted(const QImage& picture) const {
    const int room = std::max(1, viewport()->width());
    return picture.width() > room ? picture.scaledToWidth(room, Qt::SmoothTransformation) : picture;
}

void HtmlView::refitPictures() {
    if (_pictures.isEmpty()) return;
    for (auto it = _pictures.cbegin(); it != _pictures.cend(); ++it)
        document()->addResource(QTextDocument::ImageResource, QUrl(it.key()), fitted(it.value()));
    document()->markContentsDirty(0, document()->characterCount());
}

void HtmlView::fitHeight() {
    document()->setTextWidth(viewport()->width());
    const int h = int(std::ceil(document()->size().height()));
    if (h != height()) setFixedHeight(h);
}

void HtmlView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    if (event->size().width() == event->oldSize().width()) return;
    // Pictures fitted before the view had its width (or at another one) fit this one.
    refitPictures();
    fitHeight();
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
