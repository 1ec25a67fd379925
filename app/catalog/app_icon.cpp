/*
 * Picks an app's icon from its record and paints it in a rounded frame with two shadows. choose()
 * settles the name, letter, colour, shipped id and network address once, in the constructor. A
 * cached network picture is shown straight away; otherwise fetch() brings it and fades it in over
 * the shipped icon or letter. Once the fade is over, painting goes through a kept pixmap whose key
 * must name whatever can change the look.
 */
#include "catalog/app_icon.h"

#include "core/api.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/text_cut.h"
#include "core/theme.h"
#include "downloads/download_lines.h"
#include "platform/host_context.h"
#include "ui/net_image.h"
#include "ui/style.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace {

constexpr QRgb kHardShadowLight = 0x28717896;
constexpr QRgb kHardShadowDark = 0x704B5263;
constexpr QRgb kSoftShadowLight = 0x14000000;
constexpr QRgb kSoftShadowDark = 0x28000000;

// Shipped icons decoded once; a missing or broken file is remembered as null.
QImage shippedImage(qint64 id) {
    // The hash has no lock, so calls must stay on one thread.
    static QHash<qint64, QImage> images;
    const auto it = images.constFind(id);
    if (it != images.constEnd()) return *it;
    QImage image(HostContext::assetPath(QStringLiteral("icons/%1.png").arg(id)));
    images.insert(id, image);
    return image;
}

// Ids arrive as numbers or as strings, and 0 stands for "no usable id". 42 and " 42 " both give
// 42, while 12.5 and "abc" give 0.
qint64 idOf(const QJsonValue& v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The bound lies just under 2^53 (about 9.007e15), up to which a double holds whole
        // numbers exactly, so the cast cannot land on a neighbouring id.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9e15) return qint64(d);
        return 0;
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 id = v.toString().trimmed().toLongLong(&ok);
        return ok ? id : 0;
    }
    return 0;
}

}  // namespace

QString AppIcon::repoIcon(const QString& repo) {
    static const QHash<QString, QString> table = {
        {QStringLiteral("microsoft/vscode"),
         QStringLiteral("/microsoft/vscode/main/resources/linux/code.png")},
        {QStringLiteral("obsproject/obs-studio"),
         QStringLiteral("/obsproject/obs-studio/master/UI/forms/images/obs.png")},
    };
    static const GithubHosts github = AcceleratorSetup::fromEnvironment().github;
    // The keys are lower case, so the repo is lowered before the lookup. An unknown repo yields an
    // empty path and so no address.
    const QString path = table.value(repo.trimmed().toLower());
    return path.isEmpty() ? QString() : github.rawAddress(path);
}

AppIcon::Choice AppIcon::choose(const QJsonObject& app, const QSet<qint64>& shippedIds) {
    Choice c;
    // "name" stands in only for a missing title, not for an empty one.
    const auto present = [](const QJsonValue& v) { return !v.isUndefined() && !v.isNull(); };
    QJsonValue name = app.value(QLatin1String("title"));
    if (!present(name)) name = app.value(QLatin1String("name"));
    c.name = present(name) ? json::text(name).trimmed() : QStringLiteral("?");
    // A title of blanks is present but trims to nothing: the name stays empty and only the letter
    // becomes "?".
    if (c.name.isEmpty()) {
        c.letter = QStringLiteral("?");
    } else {
        c.letter = textcut::firstGrapheme(c.name).toUpper();
    }
    c.pastel = fmt::hashColor(c.name);
    c.id = idOf(app.value(QStringLiteral("id")));
    // 0 is ruled out first, so a record without a usable id never matches a shipped icon.
    c.shipped = c.id != 0 && shippedIds.contains(c.id);
    c.address = json::str(app, QStringLiteral("icon")).trimmed();
    // The built-in table is asked only when the record names no icon of its own.
    if (c.address.isEmpty()) c.address = repoIcon(json::str(app, QStringLiteral("repo")));
    return c;
}

int AppIcon::reserveFor(double size) {
    // The hard shadow is shifted by at most 0.075 of the side, so 0.09 rounded up holds it. For a
    // side of 56 this is ceil(5.04) = 6, making the widget 62 wide, while the shadow reaches 4.2
    // below the icon.
    return int(std::ceil(0.09 * size));
}

AppIcon::AppIcon(QJsonObject app, double size, QWidget* parent)
    : QWidget(parent), _choice(choose(app, Api::I().iconIds())), _size(size) {
    const int side = qRound(size) + reserveFor(size);
    setFixedSize(side, side);
    if (_choice.shipped) _shipped = shippedImage(_choice.id);
    _fadeAnim.setStartValue(0.0);
    _fadeAnim.setEndValue(1.0);
    _fadeAnim.setDuration(kFadeMs);
    connect(&_fadeAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _fade = v.toDouble();
        update();
    });
    if (!_choice.address.isEmpty()) {
        // A cached picture is taken without a fade: _fade starts at 1, so the first paint already
        // shows it in full.
        const QImage hit = NetImageLoader::I().cached(_choice.address);
        if (!hit.isNull())
            _network = hit;
        else
            fetch(_choice.address);
    }
}

QCoro::Task<> AppIcon::fetch(QString address) {
    QPointer<AppIcon> self(this);
    // Awaited apart.
    QCoro::Task<QImage> loading = NetImageLoader::I().load(address);
    const QImage image = co_await std::move(loading);
    if (!self) co_return;
    // A failed download keeps the base picture.
    if (image.isNull()) co_return;
    _network = image;
    // Set back to 0 together with the new picture, so that no paint shows it at full strength
    // before the animation's first step.
    _fade = 0;
    _fadeAnim.start();
    Q_EMIT pictureChanged();
}

// Network is reported from the moment the picture arrives, even while it is still fading in.
AppIcon::Picture AppIcon::picture() const {
    if (!_network.isNull()) return Picture::Network;
    if (!_shipped.isNull()) return Picture::Shipped;
    return Picture::Letter;
}

// Only the geometry changes; the pictures and a running download or fade carry on. The kept pixmap
// is made anew because its key contains the side.
void AppIcon::setSide(double size) {
    if (size == _size) return;
    _size = size;
    const int side = qRound(size) + reserveFor(size);
    setFixedSize(side, side);
    update();
}

QRectF AppIcon::boxRect() const {
    return {0, 0, _size, _size};
}

QSize AppIcon::sizeHint() const {
    const int side = qRound(_size) + reserveFor(_size);
    return {side, side};
}

void AppIcon::paintPicture(QPainter& p, const QRectF& box) {
    // Scaled a little about the centre so no hairline shows at the rounded edge.
    const QRectF pic = QRectF(box.center() - QPointF(box.width(), box.height()) * 0.5125, box.size() * 1.025);
    // Fills pic without distortion: the image is scaled until it covers both sides, and the excess
    // is cut by the clip set in paintIcon. A 200x100 image for a 57x57 target is drawn 114x57.
    auto cover = [&](const QImage& image) {
        const QSizeF s = image.size().scaled(pic.size().toSize(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(pic.center() - QPointF(s.width(), s.height()) / 2, s), image);
    };
    // The base is painted even when a network picture exists, since the fade blends from it and
    // transparent parts of that picture let it show through.
    const bool hasBase = !_shipped.isNull();
    if (hasBase) {
        cover(_shipped);
    } else {
        // The clamp keeps the index inside the six pastels.
        const QColor pastel = QColor::fromRgba(kPastels[std::clamp(_choice.pastel, 0, 5)]);
        p.fillRect(pic, pastel);
        // The ink of the light theme: the dark theme's light ink would vanish on a pastel.
        p.setPen(C::fgOn(pastel));
        p.setFont(ui::font(0.42 * _size, 900));
        p.drawText(box, Qt::AlignCenter, _choice.letter);
    }
    if (!_network.isNull()) {
        p.save();
        p.setOpacity(_fade);
        cover(_network);
        p.restore();
    }
}

void AppIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The rounded clip, the scaled picture and the shadows cost about a millisecond: a grid
    // of icons repainted for a new width or a scroll step would not fit in a frame.
    if (_fade < 1) {
        // Each fade step looks different, so keeping these frames would store pictures that are
        // used once.
        paintIcon(p);
        return;
    }
    const double dpr = devicePixelRatioF();
    // The key names what paintIcon depends on and what can change: side, pixel ratio, theme and
    // both images. The letter and pastel are fixed at construction and need no place in it.
    // Anything changeable that paintIcon comes to read must be added, or a stale picture stays.
    const QString key = QStringLiteral("%1@%2:%3:%4:%5")
                            .arg(_size)
                            .arg(dpr)
                            .arg(ThemeCtl::dark())
                            .arg(_network.cacheKey())
                            .arg(_shipped.cacheKey());
    p.drawPixmap(0, 0, _kept.get(key, size(), dpr, [this](QPainter& k) { paintIcon(k); }));
}

void AppIcon::paintIcon(QPainter& p) {
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const double s = _size;
    const QRectF box = boxRect();
    const double radius = 0.26 * s;
    const bool dark = ThemeCtl::dark();
    // Painted from back to front: soft shadow, hard shadow, white ground, clipped picture,
    // outline.
    ui::paintSoftShadow(p, box, radius, QColor::fromRgba(dark ? kSoftShadowDark : kSoftShadowLight),
                        QPointF(0.025 * s, 0.07 * s), 0.12 * s);
    p.fillPath(ui::roundedPath(box.translated(0.065 * s, 0.075 * s), radius),
               QColor::fromRgba(dark ? kHardShadowDark : kHardShadowLight));
    const QPainterPath frame = ui::roundedPath(box, radius);
    p.fillPath(frame, Qt::white);
    // The clip is undone before the outline is drawn, because the clip's hard edge would cut into
    // the outline as well.
    p.save();
    p.setClipPath(frame);
    paintPicture(p, box);
    p.restore();
    // The white outline also smooths the clipped edge.
    const double outline = 0.045 * s;
    p.setPen(QPen(Qt::white, outline));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path moves in by half the pen to keep the stroke's
    // outer edge on the box. At a side of 56 the pen is 2.52 wide, the inset 1.26 and the radius
    // 14.56 - 1.26 = 13.3.
    const double half = outline / 2;
    p.drawPath(ui::roundedPath(box.adjusted(half, half, -half, -half), radius - half));
}
