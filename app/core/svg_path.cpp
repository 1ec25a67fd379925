/*
 * Turns SVG path text into a QPainterPath. Reader cuts the text into letters, numbers and arc
 * flags; Parser takes one command at a time from it and draws onto its path, carrying the current
 * point, subpath start, last control point and previous command from segment to segment. arcTo
 * converts elliptical arcs by finding the ellipse's centre and angles first. svgPath keeps results
 * in a process-wide hash that has no lock, so calls to it must not overlap between threads.
 */
#include "core/svg_path.h"

#include <QHash>

#include <cmath>
#include <numbers>
#include <optional>

namespace {

// A cursor over text it does not own, so the text must outlive it. A failed number() puts the
// position back where the number began.
class Reader {
public:
    explicit Reader(QStringView text) : _text(text) {}

    void skipSeparators() {
        while (_pos < _text.size() && (_text[_pos].isSpace() || _text[_pos] == u',')) ++_pos;
    }
    bool atEnd() {
        skipSeparators();
        return _pos >= _text.size();
    }
    QChar peek() const { return _text[_pos]; }
    // Does not check the end: Parser calls it only after atEnd() returned false.
    QChar take() { return _text[_pos++]; }
    // Judges by the first character alone, so a lone "-" passes here and then fails in number().
    bool nextIsNumber() {
        skipSeparators();
        if (_pos >= _text.size()) return false;
        const QChar c = _text[_pos];
        return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
    }

    // A number in the compact form too: "1-1" is 1 and -1, ".5.5" is 0.5 and 0.5.
    std::optional<double> number() {
        skipSeparators();
        const qsizetype start = _pos;
        if (_pos < _text.size() && (_text[_pos] == u'-' || _text[_pos] == u'+')) ++_pos;
        const qsizetype intStart = _pos;
        while (_pos < _text.size() && _text[_pos].isDigit()) ++_pos;
        bool digits = _pos > intStart;
        if (_pos < _text.size() && _text[_pos] == u'.') {
            ++_pos;
            const qsizetype fracStart = _pos;
            while (_pos < _text.size() && _text[_pos].isDigit()) ++_pos;
            digits = digits || _pos > fracStart;
        }
        // One digit on either side of the dot is enough; "-" or "." alone is no number.
        if (!digits) {
            _pos = start;
            return std::nullopt;
        }
        if (_pos < _text.size() && (_text[_pos] == u'e' || _text[_pos] == u'E')) {
            qsizetype e = _pos + 1;
            if (e < _text.size() && (_text[e] == u'-' || _text[e] == u'+')) ++e;
            const qsizetype expStart = e;
            while (e < _text.size() && _text[e].isDigit()) ++e;
            // The exponent is taken only when it has digits: "2e" reads as 2 and leaves the "e"
            // unread.
            if (e > expStart) _pos = e;
        }
        bool ok = false;
        const double v = _text.mid(start, _pos - start).toDouble(&ok);
        // A value too large for a double, such as "1e999", is refused here, so no infinity reaches
        // the path.
        if (!ok || !std::isfinite(v)) {
            _pos = start;
            return std::nullopt;
        }
        return v;
    }

    // Arc flags are single characters and may run together ("a1 1 0 00 1 1").
    std::optional<bool> flag() {
        skipSeparators();
        if (_pos >= _text.size()) return std::nullopt;
        // number() would read "00" as a single value and swallow the second flag.
        const QChar c = _text[_pos];
        if (c != u'0' && c != u'1') return std::nullopt;
        ++_pos;
        return c == u'1';
    }

private:
    QStringView _text;
    qsizetype _pos = 0;
};

// Appends an SVG elliptical arc from `from` to `to` as cubic segments of at most 90°.
void arcTo(QPainterPath& path, QPointF from, double rx, double ry, double angleDeg, bool large, bool sweep,
           QPointF to) {
    if (from == to) return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    // An ellipse without width or height is drawn as a straight line; this also keeps the
    // divisions below from dividing by zero.
    if (rx == 0.0 || ry == 0.0) {
        path.lineTo(to);
        return;
    }
    const double phi = angleDeg * std::numbers::pi / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    // Half the chord between the end points, turned into the ellipse's own axes, so that the
    // centre can be found as if the ellipse were not rotated.
    const double dx = (from.x() - to.x()) / 2.0, dy = (from.y() - to.y()) / 2.0;
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    // Radii too small to reach the end point are scaled up.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Above 1 the chord is longer than the ellipse can span. With both radii 1 and a chord of 4,
    // lambda is 4 and the radii become 2, just enough.
    if (lambda > 1.0) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // For radii that only just reach, rounding can push num slightly below zero, and its root
    // would be NaN.
    double coef = den > 0.0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
    // Two ellipses of these radii pass through both points; the sign picks the centre that suits
    // the two flags.
    if (large == sweep) coef = -coef;
    const double cx1 = coef * rx * y1 / ry;
    const double cy1 = -coef * ry * x1 / rx;
    const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2.0;
    const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2.0;

    const auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta1 = angle(1.0, 0.0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    // atan2 gives the turn between -180° and 180°, so its direction is set here: 90° without sweep
    // becomes -270°.
    if (!sweep && delta > 0) delta -= 2.0 * std::numbers::pi;
    if (sweep && delta < 0) delta += 2.0 * std::numbers::pi;

    // The small subtraction keeps rounding from adding a segment: a turn of 180° gives 2, not 3.
    const int segments = std::max(1, int(std::ceil(std::abs(delta) / (std::numbers::pi / 2.0) - 1e-9)));
    const double step = delta / segments;
    // Length of the control handles relative to the tangent, about 0.5523 for a 90° step. It is
    // negative for a negative step, which turns the handles round to match.
    const double k = 4.0 / 3.0 * std::tan(step / 4.0);
    const auto point = [&](double t) {
        const double ex = rx * std::cos(t), ey = ry * std::sin(t);
        return QPointF(cx + cosPhi * ex - sinPhi * ey, cy + sinPhi * ex + cosPhi * ey);
    };
    const auto tangent = [&](double t) {
        const double ex = -rx * std::sin(t), ey = ry * std::cos(t);
        return QPointF(cosPhi * ex - sinPhi * ey, sinPhi * ex + cosPhi * ey);
    };
    double t = theta1;
    for (int i = 0; i < segments; ++i) {
        const double t2 = t + step;
        // The last segment ends exactly on `to`, so rounding leaves no gap before the next
        // segment, which starts there.
        const QPointF p1 = point(t), p2 = i + 1 == segments ? to : point(t2);
        path.cubicTo(p1 + k * tangent(t), p2 - k * tangent(t2), p2);
        t = t2;
    }
}

// One path being read: the current point, the subpath start and the last control point.
class Parser {
public:
    explicit Parser(QStringView data) : _in(data) {}

    bool run() {
        QChar command;
        while (!_in.atEnd()) {
            if (_in.nextIsNumber()) {
                // An implicit repeat of the last command; after a move it draws lines.
                if (command.isNull() || command.toUpper() == u'Z') return false;
                // "M0 0 10 0 10 10" is thus one move and two lines.
                if (command == u'M') command = u'L';
                if (command == u'm') command = u'l';
            } else {
                command = _in.take();
            }
            if (!_started && command.toUpper() != u'M') return false;
            if (!segment(command)) return false;
            // Set only after the segment is drawn, since reflected() needs the command before it.
            _previous = command;
        }
        return true;
    }

    QPainterPath path;

private:
    Reader _in;
    // _lastControl is left stale by lines, arcs and moves; reflected() checks _previous before
    // using it.
    QPointF _current, _start, _lastControl;
    QChar _previous;
    bool _started = false;
    bool _closed = false;

    bool num(double& v) {
        const auto n = _in.number();
        if (n) v = *n;
        return n.has_value();
    }
    bool pt(QPointF& p, bool rel) {
        double x = 0, y = 0;
        if (!num(x) || !num(y)) return false;
        // _current moves only when the whole segment is done, so all relative points of a curve
        // count from its start, not from one another.
        p = rel ? _current + QPointF(x, y) : QPointF(x, y);
        return true;
    }
    // The first control point of a smooth segment: the last one mirrored, when the
    // previous segment was of the same family.
    QPointF reflected(QChar a, QChar b) const {
        const QChar prev = _previous.toUpper();
        // With the current point (10,0) and the last control point (8,4) the result is (12,-4).
        // After another family it is the current point itself.
        return prev == a || prev == b ? 2 * _current - _lastControl : _current;
    }

    // Each case reads all its arguments before drawing, so a segment cut short adds no line or
    // curve. Z and M return early because they set _current themselves; the others share the
    // assignment at the end.
    bool segment(QChar command) {
        const bool rel = command.isLower();
        const QChar op = command.toUpper();
        if (_closed && op != u'M' && op != u'Z') {
            // Drawing on after a close starts at the closed subpath's start.
            path.moveTo(_start);
            _closed = false;
        }
        QPointF c1, c2, p;
        switch (op.unicode()) {
            case u'Z':
                path.closeSubpath();
                // A relative move after the close counts from here: in "m1 1h4zm2 2" the second
                // subpath starts at (3,3).
                _current = _start;
                _closed = true;
                return true;
            case u'M':
                if (!pt(p, rel)) return false;
                path.moveTo(p);
                // _current begins at (0,0), so a leading "m" acts like "M".
                _current = _start = p;
                _started = true;
                _closed = false;
                return true;
            case u'L':
                if (!pt(p, rel)) return false;
                path.lineTo(p);
                break;
            case u'H': {
                double x = 0;
                if (!num(x)) return false;
                p = QPointF(rel ? _current.x() + x : x, _current.y());
                path.lineTo(p);
                break;
            }
            case u'V': {
                double y = 0;
                if (!num(y)) return false;
                p = QPointF(_current.x(), rel ? _current.y() + y : y);
                path.lineTo(p);
                break;
            }
            case u'C':
                if (!pt(c1, rel) || !pt(c2, rel) || !pt(p, rel)) return false;
                path.cubicTo(c1, c2, p);
                _lastControl = c2;
                break;
            case u'S':
                if (!pt(c2, rel) || !pt(p, rel)) return false;
                path.cubicTo(reflected(u'C', u'S'), c2, p);
                _lastControl = c2;
                break;
            case u'Q':
                if (!pt(c1, rel) || !pt(p, rel)) return false;
                path.quadTo(c1, p);
                _lastControl = c1;
                break;
            case u'T':
                if (!pt(p, rel)) return false;
                c1 = reflected(u'Q', u'T');
                path.quadTo(c1, p);
                // The mirrored point is stored although the text never gave it, so the next T in a
                // chain can mirror it in turn.
                _lastControl = c1;
                break;
            case u'A': {
                double rx = 0, ry = 0, angle = 0;
                if (!num(rx) || !num(ry) || !num(angle)) return false;
                const auto large = _in.flag();
                if (!large) return false;
                const auto sweep = _in.flag();
                if (!sweep || !pt(p, rel)) return false;
                arcTo(path, _current, rx, ry, angle, *large, *sweep, p);
                break;
            }
            default:
                return false;
        }
        _current = p;
        return true;
    }
};

QHash<QString, QPainterPath>& pathCache() {
    static QHash<QString, QPainterPath> cache;
    return cache;
}

}  // namespace

// The path is returned on failure as well; only `ok` tells the two cases apart.
QPainterPath parseSvgPath(QStringView data, bool* ok) {
    Parser parser(data);
    const bool good = parser.run();
    if (ok) *ok = good;
    return parser.path;
}

QPainterPath svgPath(const QString& data) {
    auto& cache = pathCache();
    auto it = cache.constFind(data);
    // Malformed text is cached too, with its partial path, and its failure is not reported to the
    // caller.
    if (it == cache.constEnd()) it = cache.insert(data, parseSvgPath(data));
    return *it;
}

int svgPathCacheSize() {
    return int(pathCache().size());
}
