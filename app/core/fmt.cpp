/*
 * Turns the loose values of a backend into short screen texts and cleans up description HTML.
 * Numbers of unknown type go through the numberOf overloads, which answer 0 for what they cannot
 * read, and on to the double versions of numFmt and sizeFmt. Dates go through parseDate, which
 * completes the text and hands it to parseIso; dateFmt and ago work from the UTC time it gives.
 * Decimals come from fixedDecimals, which first rounds to a whole number of tenths or hundredths.
 */
#include "core/fmt.h"

#include "core/html_style.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace fmt {

namespace {

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;
// ago() changes from days to months at 30 days and from months to years at 365, so 364 days read
// as 364 / 30 = 12 months and 365 as one year.
constexpr qint64 kMonthLimit = 30 * kDay;
constexpr qint64 kYearLimit = 365 * kDay;
constexpr double kGiB = 1073741824.0;
constexpr double kMiB = 1048576.0;

// A reader over the ISO 8601 text: digits, optional separators, the end.
struct Cursor {
    const QString& s;
    qsizetype i = 0;

    bool atEnd() const { return i >= s.size(); }
    bool take(char16_t c) {
        if (!atEnd() && s.at(i) == QChar(c)) {
            ++i;
            return true;
        }
        return false;
    }
    bool peekDigit() const { return !atEnd() && s.at(i) >= u'0' && s.at(i) <= u'9'; }
    // Exactly n digits, or -1.
    int digits(int n) {
        int v = 0;
        for (int k = 0; k < n; ++k) {
            if (!peekDigit()) return -1;
            v = v * 10 + (s.at(i++).unicode() - u'0');
        }
        return v;
    }
};

// The zone offset in seconds east of UTC, read at the end of the text; false when the
// rest of the text is not a zone designator.
bool readZone(Cursor& c, int& offset) {
    if (c.take(u'Z') || c.take(u'z')) {
        offset = 0;
        return c.atEnd();
    }
    int sign = 0;
    if (c.take(u'+'))
        sign = 1;
    else if (c.take(u'-'))
        sign = -1;
    // A missing zone is refused here; parseDate adds a Z before it parses.
    if (!sign) return false;
    const int hh = c.digits(2);
    c.take(u':');
    const int mm = c.digits(2);
    if (hh < 0 || mm < 0 || hh > 23 || mm > 59 || !c.atEnd()) return false;
    // +05:30 gives 5 * 3600 + 30 * 60 = 19800.
    offset = sign * (hh * 3600 + mm * 60);
    return true;
}

// Our own grammar (Qt::ISODate is stricter about some forms and laxer about others):
// YYYY[-]MM[-]DD T hh[[:]mm[[:]ss[(.|,)fraction]]] (Z | ±hh[:]mm)
std::optional<QDateTime> parseIso(const QString& s) {
    Cursor c{s};
    const int year = c.digits(4);
    c.take(u'-');
    const int month = c.digits(2);
    c.take(u'-');
    const int day = c.digits(2);
    if (year < 0 || month < 0 || day < 0) return std::nullopt;
    if (!c.take(u'T') && !c.take(u't')) return std::nullopt;
    const int hour = c.digits(2);
    if (hour < 0) return std::nullopt;
    int minute = 0, second = 0, msec = 0;
    // Reads the minutes and, on the second call, the seconds. -1 means a lone digit, which spoils
    // the text; -2 means no digit follows, and the colon is put back so that readZone starts where
    // the field would have begun.
    const auto readMinute = [&c]() -> int {
        const qsizetype back = c.i;
        c.take(u':');
        if (c.peekDigit()) return c.digits(2);
        c.i = back;
        return -2;  // not present
    };
    int m = readMinute();
    if (m == -1) return std::nullopt;
    if (m >= 0) {
        minute = m;
        const int sec = readMinute();
        if (sec == -1) return std::nullopt;
        if (sec >= 0) {
            second = sec;
            if (c.take(u'.') || c.take(u',')) {
                if (!c.peekDigit()) return std::nullopt;
                // The weights run 100, 10, 1 and then 0, so .1239 gives 100 + 20 + 3 = 123 and .5
                // gives 500.
                int scale = 100;
                while (c.peekDigit()) {
                    msec += (c.s.at(c.i++).unicode() - u'0') * scale;  // digits past milliseconds drop
                    scale /= 10;
                }
            }
        }
    }
    int offset = 0;
    if (!readZone(c, offset)) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid() || date.month() != month || date.day() != day) return std::nullopt;
    QDateTime t(date, QTime(hour, minute, second, msec), Qt::UTC);
    // Zones east of UTC are ahead of it, so the offset is taken away: 20:00 at +08:00 becomes
    // 12:00 UTC.
    return t.addSecs(-offset);
}

bool isSpace(QChar c) {
    return c.isSpace() || c == QChar(0xFEFF);
}

// The text form of a loose value read as a decimal number; what does not read is 0.
double numberOf(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

double numberOf(const QJsonValue& v) {
    if (v.isDouble()) return std::isfinite(v.toDouble()) ? v.toDouble() : 0.0;
    if (v.isString()) return numberOf(v.toString());
    return 0.0;
}

bool isNone(const QJsonValue& v) {
    return v.isNull() || v.isUndefined() || (v.isString() && v.toString().isEmpty());
}

bool isNumericType(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            return true;
        default:
            return false;
    }
}

double numberOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QJsonValue) return numberOf(v.toJsonValue());
    if (isNumericType(v)) {
        const double d = v.toDouble();
        return std::isfinite(d) ? d : 0.0;
    }
    return numberOf(v.toString());
}

bool isNone(const QVariant& v) {
    if (v.typeId() == QMetaType::QJsonValue) return isNone(v.toJsonValue());
    if (!v.isValid() || v.isNull()) return true;
    return !isNumericType(v) && v.toString().isEmpty();
}

QString twoDigits(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

}  // namespace

std::optional<QDateTime> parseDate(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    static const QRegularExpression zone(QStringLiteral("([zZ]|[+-]\\d\\d:?\\d\\d)$"));
    QString s = text;
    const qsizetype space = s.indexOf(u' ');
    // Only the first space becomes the T; another one, as in front of a zone, stays and makes
    // parseIso refuse the text.
    if (space >= 0) s[space] = u'T';
    // A bare date gets its Z too but still fails, since parseIso wants a T and an hour.
    if (!zone.match(s).hasMatch()) s += u'Z';
    return parseIso(s);
}

QString dateFmt(const QString& text) {
    const auto t = parseDate(text);
    if (!t) return QStringLiteral("—");
    const QDate d = t->toLocalTime().date();
    return QString::number(d.year()) + u'-' + twoDigits(d.month()) + u'-' + twoDigits(d.day());
}

QString ago(const QString& text) {
    return ago(text, QDateTime::currentDateTimeUtc());
}

QString ago(const QString& text, const QDateTime& now) {
    const auto t = parseDate(text);
    if (!t) return QString();
    const qint64 s = (now.toMSecsSinceEpoch() - t->toMSecsSinceEpoch()) / 1000;  // truncates towards zero
    const qint64 d = s / kDay;
    // A date in the future gives a negative s and ends here as well.
    if (s < kMinute) return QStringLiteral("刚刚");
    if (s < kHour) return QString::number(s / kMinute) + QStringLiteral(" 分钟前");
    if (s < kDay) return QString::number(s / kHour) + QStringLiteral(" 小时前");
    if (s < kMonthLimit) return QString::number(d) + QStringLiteral(" 天前");
    if (s < kYearLimit) return QString::number(d / 30) + QStringLiteral(" 个月前");
    return QString::number(d / 365) + QStringLiteral(" 年前");
}

namespace {

// value * scale rounded to a whole number, ties away from zero, for 0 <= value < 9e17 / scale.
qint64 roundScaled(double a, double scale) {
    // The whole part n and the exact remainder a*scale - n (fma rounds once, and the
    // remainder is representable), so ties are decided on the exact value.
    double n = std::floor(a * scale);
    // 0.15 is stored slightly low, yet 0.15 * 10 rounds to 1.5. Here rest is just under 0.5, so n
    // stays 1 and 0.1 is shown, while 0.25 is exact and goes up to 3.
    double rest = std::fma(a, scale, -n);
    // The rounded product can reach a whole number that the exact one misses: 0.3 * 10 gives n = 3
    // with rest just below 0. n drops to 2, rest becomes almost 1, and the last step rounds back
    // to 3.
    if (rest < 0) {
        n -= 1;
        rest = std::fma(a, scale, -n);
    } else if (rest >= 1) {
        n += 1;
        rest = std::fma(a, scale, -n);
    }
    if (rest >= 0.5) n += 1;
    return qint64(n);
}

QString fixedDecimals(double value, int decimals) {
    const QString zeros(decimals, u'0');
    if (!std::isfinite(value)) return QStringLiteral("0.") + zeros;
    const double a = std::fabs(value);
    const QString sign = std::signbit(value) ? QStringLiteral("-") : QString();
    // From here on a has no fraction: every digit is exact.
    if (a >= 9e15) return sign + QString::number(a, 'f', 0) + u'.' + zeros;
    // decimals must be 1 or 2. With a below 9e15 the product stays below 9e17, well inside qint64.
    const qint64 scale = decimals == 1 ? 10 : 100;
    const qint64 n = roundScaled(a, double(scale));
    // The sign goes when all digits are 0, so -0.04 reads 0.0. The remainder is padded: 1205
    // hundredths become 12 and 05.
    return (n == 0 ? QString() : sign) + QString::number(n / scale) + u'.' +
           QStringLiteral("%1").arg(n % scale, decimals, 10, QLatin1Char('0'));
}

}  // namespace

QString fixed1(double value) {
    return fixedDecimals(value, 1);
}

QString fixed2(double value) {
    return fixedDecimals(value, 2);
}

QString numFmt(double value) {
    if (!std::isfinite(value)) value = 0;
    // The unit is chosen before rounding, so 9999 becomes 9.999, then 10.0, and reads 10k, not 1万.
    const auto shortened = [](double v, const QString& unit) {
        QString t = fixed1(v);
        if (t.endsWith(QLatin1String(".0"))) t.chop(2);
        return t + unit;
    };
    if (value >= 100000000.0) return shortened(value / 100000000.0, QStringLiteral("亿"));
    if (value >= 10000.0) return shortened(value / 10000.0, QStringLiteral("万"));
    if (value >= 1000.0) return shortened(value / 1000.0, QStringLiteral("k"));
    return QString::number(std::trunc(value) + 0.0, 'f', 0);  // + 0.0 turns -0 into 0
}

// None gives a dash, but text that is not a number counts as 0 and reads 0.
QString numFmt(const QJsonValue& value) {
    if (isNone(value)) return QStringLiteral("—");
    return numFmt(numberOf(value));
}

QString numFmt(const QVariant& value) {
    if (isNone(value)) return QStringLiteral("—");
    return numFmt(numberOf(value));
}

QString numFmt(const QString& value) {
    if (value.isEmpty()) return QStringLiteral("—");
    return numFmt(numberOf(value));
}

QString sizeFmt(double bytes) {
    if (!std::isfinite(bytes)) bytes = 0;
    // The limits themselves belong to the smaller unit: exactly 1 GiB reads 1024.0 MB and exactly
    // 1 MiB reads 1024 KB.
    if (bytes > kGiB) return fixed1(bytes / kGiB) + QStringLiteral(" GB");
    if (bytes > kMiB) return fixed1(bytes / kMiB) + QStringLiteral(" MB");
    // The lower bound makes 0, negative and tiny sizes read 1 KB.
    const double kb = std::clamp(std::round(bytes / 1024.0), 1.0, kMiB);  // std::round: halves away from zero
    return QString::number(qint64(kb)) + QStringLiteral(" KB");
}

QString sizeFmt(const QJsonValue& bytes) {
    return sizeFmt(numberOf(bytes));
}
QString sizeFmt(const QVariant& bytes) {
    return sizeFmt(numberOf(bytes));
}
QString sizeFmt(const QString& bytes) {
    return sizeFmt(numberOf(bytes));
}

QString oneLine(const QString& text, int max) {
    max = std::max(max, 0);
    QString t;
    t.reserve(std::min<qsizetype>(text.size(), qsizetype(max) + 2));
    // A run of spaces is only remembered, then written as one space before the next character, so
    // none is kept at either end.
    bool gap = false;
    for (const QChar c : text) {
        // What lies beyond the kept length and its ellipsis never shows, so a huge text is
        // read only as far as that.
        if (t.size() > max) break;
        if (isSpace(c)) {
            gap = true;
            continue;
        }
        if (gap && !t.isEmpty()) t += u' ';
        gap = false;
        t += c;
    }
    static const QString marks = QStringLiteral("。！？!?；;");
    qsizetype cut = -1;
    // A long text leaves at least one unit past max in t, so a mark right behind the limit still
    // ends the sentence and no ellipsis is added.
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (marks.contains(t.at(i))) {
            cut = i;
            break;
        }
    }
    // A mark in first place does not cut, as that would leave nothing.
    if (cut > 0) t.truncate(cut);
    if (t.size() <= max) return t;
    qsizetype keep = max;
    // Never leave half of a surrogate pair in front of the ellipsis.
    if (keep > 0 && t.at(keep - 1).isHighSurrogate()) --keep;
    return t.left(keep) + QStringLiteral("…");
}

// For "ab" h is 97 * 31 + 98 = 3105, and 3105 % 6 = 3; an empty title gives 0.
int hashColor(const QString& text) {
    quint32 h = 0;  // unsigned: the wrap keeps the low 31 bits that matter
    for (const QChar c : text) h = (h * 31u + c.unicode()) & 0x7fffffffu;
    return int(h % 6u);
}

// A placeholder must be the whole content between two tags. Each pattern is removed in one pass,
// so an element that held only a placeholder element stays, now empty.
QString cleanContentHtml(const QString& html) {
    const auto options =
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression placeholder(QStringLiteral("<[^>]*>\\s*(?:undefined|null)\\s*</[^>]+>"),
                                                options);
    static const QRegularExpression readMoreLink(
        QStringLiteral("<p[^>]*>\\s*<a[^>]*>\\s*Read More\\s*</a>\\s*</p>"), options);
    static const QRegularExpression readMore(QStringLiteral("<p[^>]*>\\s*Read More\\s*</p>"), options);
    QString s = html;
    s.remove(placeholder);
    s.remove(readMoreLink);
    s.remove(readMore);
    return withoutForeignStyles(s);
}

}  // namespace fmt
