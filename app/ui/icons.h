#pragma once

#include "ui/style.h"

#include <QColor>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPainter;

// The application's own small icons, drawn from SVG path data in a 24 × 24 unit box
// scaled to their size. They take no input: a caller wraps them in its own button.

// A line icon from path strings: `paths` stroked, then `filled` filled on top.
class LineIcon : public QWidget {
    Q_OBJECT
public:
    // An unset colour draws in C::ink; `stroke` is in units of the 24-unit box.
    LineIcon(QStringList paths, QStringList filled, ColorRef color, double size, double stroke,
             QWidget* parent = nullptr);

    void setColor(ColorRef color);
    void setStroke(double stroke);
    void setPaths(QStringList paths, QStringList filled = {});
    QColor color() const;
    double stroke() const { return _stroke; }

    static void paint(QPainter& p, const QRectF& box, const QStringList& paths, const QStringList& filled,
                      const QColor& color, double stroke);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList _paths;
    QStringList _filled;
    ColorRef _color;
    double _size;
    double _stroke;
};

// A two-tone glyph picked by name: the outline filled with the accent, offset down-right,
// then outline and detail stroked in the ink colour.
class Gi : public QWidget {
    Q_OBJECT
public:
    // An unset accent uses the glyph's own colour; an unset ink draws in C::ink.
    Gi(QString name, std::optional<QColor> accent, double size, ColorRef ink = {}, QWidget* parent = nullptr);

    void setName(QString name);
    void setAccent(std::optional<QColor> accent);
    void setInk(ColorRef ink);
    QString name() const { return _name; }

    struct Glyph {
        QString outline;
        QString detail;
    };
    // Every glyph name, in the table's order.
    static QStringList names();
    static bool has(const QString& name);
    // The glyph of `name`; a name outside the table gives "spark".
    static Glyph glyph(const QString& name);
    // The given accent, else the name's colour, else the spark yellow.
    static QColor accentFor(const QString& name, std::optional<QColor> accent = std::nullopt);

    static void paint(QPainter& p, const QRectF& box, const QString& name, std::optional<QColor> accent,
                      const QColor& ink);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _name;
    std::optional<QColor> _accent;
    double _size;
    ColorRef _ink;
};

// The GitHub mark, always in C::ink.
class GithubLogo : public QWidget {
    Q_OBJECT
public:
    explicit GithubLogo(double size, QWidget* parent = nullptr);

    static void paint(QPainter& p, const QRectF& box, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _size;
};
