/*
 * Lays out a fixed-width picture card from nested widgets and turns its link into QR modules with
 * libqrencode. The ShareCard constructor reads its ShareData once and stacks a head row, the text,
 * an optional image, a thin line and a foot with the code, then fixes the height from the finished
 * layout. Frames are drawn in paint events, while layout margins keep the children clear of the
 * borders. The network pictures are also listed in _pictures, so that the card's user can reach
 * them.
 */
#include "community/share_card.h"

#include "community/share_text.h"
#include "ui/elided_label.h"
#include "ui/net_image.h"
#include "ui/style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace {

// These values are 0xAARRGGBB with full alpha, so they are unpacked with QColor::fromRgba.
constexpr QRgb kOuter = 0xFF0B6BD8;
constexpr QRgb kLine = 0xFF15171C;
constexpr QRgb kInner = 0xFFFFFFFF;
constexpr QRgb kIconFill = 0xFFE6F1FB;
constexpr QRgb kInitial = 0xFF0B6BD8;
constexpr QRgb kTitle = 0xFF15171C;
constexpr QRgb kSubtitle = 0xFF8A8F98;
constexpr QRgb kChip = 0xFFFFCE00;
constexpr QRgb kRule = 0xFFE2DDD0;
constexpr QRgb kBrand = 0xFF0B6BD8;
constexpr QRgb kHint = 0xFF4A4F5A;
constexpr QRgb kSlogan = 0xFF8A8F98;
constexpr double kOuterBorder = 2.5;
constexpr double kInnerBorder = 2;

ColorRef fixed(QRgb rgb) {
    return ColorRef::rgba(rgb);
}

// A box with a border drawn around its child, which sits inside the border.
class Framed : public QWidget {
public:
    Framed(QWidget* child, double radius, double border, QRgb fill, QMargins inset)
        : _radius(radius), _border(border), _fill(fill) {
        auto* lay = new QVBoxLayout(this);
        // Layout margins are whole numbers, so the border is rounded up: a line of 1.5 reserves 2
        // pixels on each side and the child never covers it.
        const int b = int(std::ceil(border));
        lay->setContentsMargins(inset + QMargins(b, b, b, b));
        // The layout reparents the child to this box, which from then on owns it.
        lay->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintFramed(p, QRectF(rect()), _radius, _border, QColor::fromRgba(_fill),
                        QColor::fromRgba(kLine));
    }

private:
    double _radius;
    double _border;
    QRgb _fill;
};

// The thin line between the text and the QR code.
class Rule : public QWidget {
public:
    static constexpr double kThickness = 1.5;
    Rule() {
        setObjectName(QStringLiteral("shareRule"));
        setFixedHeight(2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Centred in the fixed height of 2: the line runs from y = 0.25 to y = 1.75.
        p.fillRect(QRectF(0, (height() - kThickness) / 2, width(), kThickness), QColor::fromRgba(kRule));
    }
};

// The first character of the title where there is no icon.
class Initial : public QWidget {
public:
    explicit Initial(QString title) {
        // A first character outside the basic plane takes two code units, and half a surrogate
        // pair cannot be drawn, so both are kept. The empty test comes first because at(0) needs a
        // character.
        _text = title.isEmpty() ? QStringLiteral("B") : title.left(title.at(0).isHighSurrogate() ? 2 : 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(ui::font(20, 900));
        p.setPen(QColor::fromRgba(kInitial));
        p.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    QString _text;
};

ElidedLabel* text(const QString& s, double px, int weight, QRgb color, int lines, double lineHeight = 0) {
    return ui::label(s, px, weight, fixed(color), lines, lineHeight);
}

}  // namespace

// ------------------------------------------------------------------------------ QR code

QList<QList<bool>> qrModules(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // The symbol is allocated by the C library, so it must go back through QRcode_free. A null
    // result is never passed to the deleter.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(nullptr, &QRcode_free);
    if (utf8.isEmpty()) {
        // The encoder refuses empty text; an input without any segment still makes a symbol.
        std::unique_ptr<QRinput, decltype(&QRinput_free)> input(QRinput_new2(0, QR_ECLEVEL_L), &QRinput_free);
        if (input) code.reset(QRcode_encodeInput(input.get()));
    } else {
        // Version 0 leaves the symbol's size to the library. The length is passed along, so a zero
        // byte in the text does not end the data.
        code.reset(QRcode_encodeData(
            int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()), 0, QR_ECLEVEL_L));
    }
    QList<QList<bool>> rows;
    // Encoding fails, for example, when the text is too long for the largest symbol. The empty
    // list then makes QrView paint nothing.
    if (!code) return rows;
    for (int y = 0; y < code->width; ++y) {
        QList<bool> row;
        row.reserve(code->width);
        // The library keeps one byte per module, row after row, and only the lowest bit tells dark
        // from light. In a symbol 21 wide, the module at x = 3, y = 2 is byte 2 * 21 + 3 = 45.
        for (int x = 0; x < code->width; ++x) row << bool(code->data[y * code->width + x] & 1);
        rows << row;
    }
    return rows;
}

QrView::QrView(QString text, int size, QWidget* parent) : QWidget(parent), _modules(qrModules(text)) {
    setObjectName(QStringLiteral("shareQr"));
    setFixedSize(size, size);
}

void QrView::paintEvent(QPaintEvent*) {
    // Without modules there is no count to divide the width by.
    if (_modules.isEmpty()) return;
    QPainter p(this);
    // Module edges on whole device pixels, so every module is solid at any pixel ratio.
    const double dpr = p.device()->devicePixelRatioF();
    const double cell = double(width()) * dpr / _modules.size();
    // A width of 64 at ratio 1 with 25 modules gives a cell of 2.56 and edges at 0, 3, 5 and 8.
    // Modules thus differ by a pixel in size, but each ends exactly where the next begins, so no
    // gaps show.
    const auto edge = [&](int i) { return std::round(i * cell) / dpr; };
    const QColor ink = QColor::fromRgba(kInk);
    for (int y = 0; y < _modules.size(); ++y)
        for (int x = 0; x < _modules[y].size(); ++x)
            if (_modules[y][x])
                p.fillRect(QRectF(edge(x), edge(y), edge(x + 1) - edge(x), edge(y + 1) - edge(y)), ink);
}

// ----------------------------------------------------------------------------- ShareCard

ShareCard::ShareCard(ShareData data, QWidget* parent) : QWidget(parent), _data(std::move(data)) {
    setObjectName(QStringLiteral("shareCard"));
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    const int ob = int(std::ceil(kOuterBorder));
    // The border of 2.5 counts as 3, so each margin is 15 and the white inner frame gets 270 of
    // the 300 pixels.
    outer->setContentsMargins(12 + ob, 12 + ob, 12 + ob, 12 + ob);

    // It has no parent until the last Framed takes it in; the widgets added to its layouts become
    // its children.
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    QWidget* iconContent = nullptr;
    if (!_data.icon.isEmpty()) {
        auto* icon =
            new NetImg({.url = _data.icon, .fit = BoxFit::Cover, .placeholder = new Initial(_data.title)});
        // The frame's radius of 12 less its border of 2, so the picture's corners follow the
        // inside of the line.
        icon->setClipRadius(10);
        icon->setObjectName(QStringLiteral("shareIcon"));
        // Only a plain pointer is kept here; the picture belongs to the frame it is put into.
        _pictures << icon;
        iconContent = icon;
    } else {
        iconContent = new Initial(_data.title);
    }
    auto* iconBox = new Framed(iconContent, 12, 2, kIconFill, QMargins());
    // The border takes 2 on each side, which leaves 40 by 40 for the icon.
    iconBox->setFixedSize(44, 44);
    head->addWidget(iconBox, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* title = text(_data.title, 16, 900, kTitle, 2, 1.25);
    title->setObjectName(QStringLiteral("shareCardTitle"));
    names->addWidget(title);
    if (!_data.subtitle.isEmpty()) names->addWidget(text(_data.subtitle, 11, 700, kSubtitle, 1));
    // The stretch gives the names whatever width the icon and the chip leave over.
    head->addLayout(names, 1);
    auto* chipText = text(_data.label, 10.5, 900, kTitle, 1);
    chipText->setObjectName(QStringLiteral("shareCardLabel"));
    auto* chip = new Framed(chipText, 99, 1.5, kChip, QMargins(7, 2, 7, 2));
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    head->addWidget(chip, 0, Qt::AlignTop);
    column->addLayout(head);

    column->addSpacing(10);
    auto* body = text(_data.text, 13, 700, kTitle, 0, 1.6);
    body->setObjectName(QStringLiteral("shareCardText"));
    column->addWidget(body);

    // Without an image the spacing goes too, and the card simply becomes shorter.
    if (!_data.image.isEmpty()) {
        column->addSpacing(10);
        auto* image = new NetImg({.url = _data.image, .fit = BoxFit::Cover});
        // Again the frame's radius less its border: 10 - 1.5.
        image->setClipRadius(8.5);
        image->setObjectName(QStringLiteral("shareImage"));
        _pictures << image;
        auto* frame = new Framed(image, 10, 1.5, kInner, QMargins());
        frame->setFixedHeight(150);
        column->addWidget(frame);
    }

    column->addSpacing(10);
    column->addWidget(new Rule);
    column->addSpacing(10);

    auto* foot = new QHBoxLayout;
    foot->setSpacing(10);
    // The code is 64 wide, the inset adds 3 and the rounded border 2 on each side, 74 in all. The
    // white fill shows through the light modules and forms the light margin that the code itself
    // does not have.
    auto* qr = new Framed(new QrView(_data.url, 64), 8, 1.5, kInner, QMargins(3, 3, 3, 3));
    qr->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    foot->addWidget(qr, 0, Qt::AlignVCenter);
    auto* brand = new QVBoxLayout;
    brand->setSpacing(0);
    // Equal stretches above and below centre the three lines beside the code.
    brand->addStretch(1);
    brand->addWidget(text(QStringLiteral("Brivane开源集"), 14, 900, kBrand, 1));
    brand->addSpacing(2);
    auto* hint = text(shareScanHint(_data.kind), 11.5, 700, kHint, 1);
    hint->setObjectName(QStringLiteral("shareScanHint"));
    brand->addWidget(hint);
    brand->addWidget(text(QStringLiteral("人人可用的开源应用商店"), 10.5, 400, kSlogan, 1));
    brand->addStretch(1);
    foot->addLayout(brand, 1);
    column->addLayout(foot);

    // This has to come before the height is measured, because the measurement covers only what the
    // layout already holds.
    outer->addWidget(new Framed(inner, 14, kInnerBorder, kInner, QMargins(12, 12, 12, 12)));
    // The card is always this wide, so its height is known now; a layout that centres it
    // would otherwise give it the height of a wider text.
    setFixedHeight(outer->totalHeightForWidth(kWidth));
}

void ShareCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ui::paintFramed(p, QRectF(rect()), 20, kOuterBorder, QColor::fromRgba(kOuter), QColor::fromRgba(kLine));
}
