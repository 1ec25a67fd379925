#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class CatStill;

// What the corner cat runs; the page hands them over and may replace them at any time.
struct DetailCatActions {
    std::function<void()> onAsk = {};
    std::function<void()> onSimilar = {};
    std::function<void()> onExplain = {};
    std::function<void()> onTeach = {};
};

// The mascot in the detail page's corner: a hint bubble until the first tap, then a fan of
// three AI actions; a tap on the cat while the fan is open asks a free question. The box
// is 230 × 190 and takes taps only where the cat, the bubble and the open pills are, so
// the page below stays usable around them.
class DetailCat : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kBox{230, 190};
    static constexpr double kCatSize = 78;
    static constexpr int kHintWidth = 128;
    static constexpr int kHintBottom = 82;
    static constexpr int kHintHeight = 30;
    // How far up from the box's bottom the closed cat and its hint reach.
    static constexpr int kClosedHeight = kHintBottom + kHintHeight;

    // One pill of the fan: where it goes when open (distances from the box's right and
    // bottom edges) and how long each of its changes takes.
    struct PillLook {
        QString label;
        QString glyph;
        QRgb color;
        int right;
        int bottom;
        int moveMs;
        int scaleMs;
        int fadeMs;
    };
    static const QList<PillLook>& pillLooks();

    explicit DetailCat(DetailCatActions actions, QWidget* parent = nullptr);

    void setActions(DetailCatActions actions);
    bool isOpen() const { return _open; }
    bool showsHint() const { return _showHint; }
    QWidget* catWidget() const { return _catTap; }
    QWidget* hintWidget() const { return _hint; }
    // In the order of pillLooks().
    QList<QWidget*> pillWidgets() const;
    bool isAnimating() const { return _anim.state() == QAbstractAnimation::Running; }
    // Where taps are taken now.
    QRegion tapRegion() const;

Q_SIGNALS:
    // The region that takes taps changed.
    void regionChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Pill;
    void tapCat();
    void tapPill(int index);
    void setOpen(bool open);
    void step();
    void place();

    DetailCatActions _actions;
    bool _open = false;
    bool _showHint = true;
    QWidget* _catTap = nullptr;
    CatStill* _cat = nullptr;
    QWidget* _hint = nullptr;
    QList<Pill*> _pills;
    QVariantAnimation _anim;
    QElapsedTimer _clock;
};
