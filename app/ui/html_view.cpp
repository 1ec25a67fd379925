#include "ui/html_view.h"

#include "core/image_loader.h"
#include "core/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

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
    format.setLineHeight(_a.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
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
        const int room = std::max(1, viewport()->width());
        return hit.width() > room ? hit.scaledToWidth(room, Qt::SmoothTransformation) : hit;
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
    const int room = std::max(1, viewport()->width());
    document()->addResource(
        QTextDocument::ImageResource, url,
        picture.width() > room ? picture.scaledToWidth(room, Qt::SmoothTransformation) : picture);
    document()->markContentsDirty(0, document()->characterCount());
    fitHeight();
}

void HtmlView::fitHeight() {
    document()->setTextWidth(viewport()->width());
    const int h = int(std::ceil(document()->size().height()));
    if (h != height()) setFixedHeight(h);
}

void HtmlView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) fitHeight();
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
