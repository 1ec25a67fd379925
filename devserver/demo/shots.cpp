// Screenshots of the demo apps: "/shots/<app id>-<n>.<png|jpg|webp>", drawn once per
// address as a mock application window in the app's own colour. The sizes differ by
// picture number (desktop, wide, phone, ultra-wide), so thumbnails of every shape occur.
#include "demo/demo.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPainterPath>

#include <mutex>
#include <random>

namespace dev {

namespace {

// Pictures already made, keyed by the full request path, so the PNG and the JPEG of one picture
// are two entries. The mutex guards the map; nothing here removes an entry.
struct ShotCache {
    std::mutex mutex;
    QMap<QString, std::pair<QByteArray, QByteArray>> byName;  // bytes, content type
};

// The remainder by 4 picks the shape: 1 and 5 give 1280x800, while 0 and 4 fall to the default,
// 2520x1080.
QSize sizeOf(int n) {
    switch (n % 4) {
        case 1:
            return {1280, 800};
        case 2:
            return {1600, 900};
        case 3:
            return {720, 1520};
        default:
            return {2520, 1080};
    }
}

void bar(QPainter& p, QRectF r, QColor c, double radius) {
    p.setBrush(c);
    p.drawRoundedRect(r, radius, radius);
}

// The same id and n give the same picture, since the colours and the seed come from them alone: id
// 5, n 2 gives seed 157, hue 261 and the light theme, as 7 % 3 is 1. The order of the unit(rng)
// calls is part of the result, so an added call changes what is drawn after it.
QImage draw(qint64 id, int n) {
    const QSize size = sizeOf(n);
    std::mt19937 rng(quint32(id * 31 + n));
    std::uniform_real_distribution<double> unit(0, 1);
    const QColor accent = QColor::fromHsv(int((id * 47 + n * 13) % 360), 170, 225);
    const bool dark = (id + n) % 3 == 0;
    const QColor bg = dark ? QColor(0x1f, 0x23, 0x2b) : QColor(0xf4, 0xf6, 0xfa);
    const QColor panel = dark ? QColor(0x2a, 0x2f, 0x3a) : QColor(0xff, 0xff, 0xff);
    const QColor line = dark ? QColor(0x4a, 0x52, 0x60) : QColor(0xdd, 0xe2, 0xea);

    QImage image(size, QImage::Format_RGB32);
    image.fill(bg);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double w = size.width(), h = size.height();
    // Measured on the shorter side, so the parts keep their proportions: 800 gives about 13.3
    // pixels, 720 gives 12.
    const double u = std::min(w, h) / 60.0;  // one grid unit

    // Title bar with its three buttons.
    bar(p, QRectF(0, 0, w, u * 4), accent.darker(dark ? 160 : 110), 0);
    // The radius exceeds half the side of 1.3 units, so Qt limits it and the squares come out as
    // circles.
    for (int i = 0; i < 3; ++i) bar(p, QRectF(u * (1.4 + i * 1.8), u * 1.3, u * 1.3, u * 1.3), bg, u);

    const bool portrait = h > w;
    double left = u * 1.5;
    if (!portrait) {
        // Side list, one entry chosen.
        const double side = w * 0.18;
        bar(p, QRectF(0, u * 4, side, h - u * 4), panel, 0);
        // unit is below 1, so chosen runs from 0 to 5 and the seventh entry stays plain.
        const int chosen = int(unit(rng) * 6);
        for (int i = 0; i < 7; ++i) {
            const QRectF item(u * 1.2, u * (6 + i * 4), side - u * 2.4, u * 2.6);
            bar(p, item, i == chosen ? accent : line, u * 0.8);
        }
        left = side + u * 1.5;
    }
    const double top = u * 5.5;
    // Header block.
    QLinearGradient hero(QPointF(left, top), QPointF(w, top + u * 10));
    hero.setColorAt(0, accent);
    hero.setColorAt(1, accent.lighter(135));
    p.setBrush(hero);
    p.drawRoundedRect(QRectF(left, top, w - left - u * 1.5, u * 10), u, u);
    bar(p, QRectF(left + u * 2, top + u * 2.5, (w - left) * 0.35, u * 1.6), QColor(255, 255, 255, 220), u);
    bar(p, QRectF(left + u * 2, top + u * 5.5, (w - left) * 0.22, u * 1.2), QColor(255, 255, 255, 150), u);

    // Cards with text lines and a picture.
    const int cols = portrait ? 1 : (w / h > 2 ? 4 : 3);
    const double gap = u * 1.5;
    const double cardW = (w - left - u * 1.5 - gap * (cols - 1)) / cols;
    double y = top + u * 11.5;
    while (y < h - u * 6) {
        const double cardH = u * (9 + unit(rng) * 8);
        for (int c = 0; c < cols; ++c) {
            // The last row is cut to end 1.5 units above the bottom edge. The loop starts a row
            // only with over 6 units left, so a card keeps over 4.5 and its picture a positive
            // size.
            const QRectF card(left + c * (cardW + gap), y, cardW, std::min(cardH, h - y - u * 1.5));
            bar(p, card, panel, u);
            const QRectF thumb(card.left() + u, card.top() + u, card.height() - 2 * u, card.height() - 2 * u);
            bar(p, thumb, accent.lighter(120 + int(unit(rng) * 40)), u * 0.7);
            const double textLeft = thumb.right() + u;
            for (int l = 0; l < 3 && card.top() + u * (1.2 + l * 2.2) < card.bottom() - u * 1.5; ++l) {
                // The first line has a fixed length, like a title, and takes no random number.
                const double len = (card.right() - textLeft - u) * (l == 0 ? 0.8 : 0.4 + unit(rng) * 0.5);
                bar(p, QRectF(textLeft, card.top() + u * (1.2 + l * 2.2), len, u * 1.1), line, u * 0.5);
            }
        }
        y += cardH + gap;
    }
    p.end();
    return image;
}

std::pair<QByteArray, QByteArray> encode(const QImage& image, const QString& ext) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (ext == u"jpg" && image.save(&buffer, "JPEG", 85)) return {bytes, "image/jpeg"};
    if (ext == u"webp" && image.save(&buffer, "WEBP", 80)) return {bytes, "image/webp"};
    // Without the WebP plug-in the picture still comes, as PNG.
    bytes.clear();
    // A failed save may have written some bytes, so the PNG starts again from an empty array at
    // offset 0.
    buffer.seek(0);
    image.save(&buffer, "PNG");
    return {bytes, "image/png"};
}

const DemoArea area("shots", [](DevServer& server, DemoState& st) {
    auto cache = st.area<ShotCache>(QStringLiteral("shots"));
    server.demoRouteRaw("GET", "/shots/([0-9]+)-([0-9]+)\\.(png|jpg|webp)", [cache](const Request& r) {
        const QString name = r.path;
        // Held while drawing too, so two requests for one new picture draw it once; requests for
        // other shots wait meanwhile.
        std::lock_guard g(cache->mutex);
        auto it = cache->byName.find(name);
        if (it == cache->byName.end()) {
            // Digits too long for the type convert to 0, so such an address still gets a picture.
            const QImage image = draw(r.captures.value(0).toLongLong(), r.captures.value(1).toInt());
            it = cache->byName.insert(name, encode(image, r.captures.value(2)));
        }
        Response answer = Response::text(it->first, 200, it->second);
        answer.withHeader("Cache-Control", "public, max-age=86400");
        return answer;
    });
});

}  // namespace

}  // namespace dev
