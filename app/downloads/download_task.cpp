/*
 * Turns a download task into its stored JSON record and back, and holds the time, status and speed
 * conversions that go with it. Writing starts in toJson, and toJsonText then lays the same values
 * out in a fixed key order. Reading runs through fromJson, which turns some fields into text
 * whatever their type and throws for a wrong type in the others. Times are kept as microseconds
 * since the epoch; formatTaskTime writes them as local time without a zone, and parseTaskTime
 * reads that form back.
 */
#include "downloads/download_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTimeZone>
#include <QVariant>

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace {

constexpr qint64 kMiB = 1048576;

// Qt reports each JSON number as Double. The variant type tells which ones are held as 64-bit
// integers, so that large ids are read without losing digits in a double.
bool isInteger(const QJsonValue& v) {
    return v.isDouble() && v.toVariant().typeId() == QMetaType::LongLong;
}

// The value's text form as the records have always read it: null reads "null", a whole
// number without a fraction, a number written with a fraction keeps one.
QString textForm(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Double: {
            if (isInteger(v)) return QString::number(v.toInteger());
            const double d = v.toDouble();
            // Reached by whole values still held as a double, such as 1e19, which does not fit 64
            // bits and prints as "10000000000000000000.0". From 1e21 on the shortest form with an
            // exponent is used.
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e21)
                return QString::number(d, 'f', 0) + QStringLiteral(".0");
            return QString::number(d, 'g', QLocale::FloatingPointShortest);
        }
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

bool absent(const QJsonValue& v) {
    return v.isNull() || v.isUndefined();
}

[[noreturn]] void wrongType(const char* key) {
    throw std::invalid_argument(std::string("unreadable download record field ") + key);
}

// The strict counterpart of textOr: a missing or null field gives a null string, but a number or a
// flag throws instead of being turned into text.
QString stringOrNull(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (absent(v)) return {};
    if (!v.isString()) wrongType(key);
    return v.toString();
}

qint64 numberOrNull(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (absent(v)) return 0;
    if (!v.isDouble()) wrongType(key);
    if (isInteger(v)) return v.toInteger();
    const double d = v.toDouble();
    // The limit lies just below 2^63 (about 9.223e18), because casting a double outside the qint64
    // range is undefined behaviour.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) wrongType(key);
    return static_cast<qint64>(std::trunc(d));
}

QString textOr(const QJsonObject& o, const char* key, const QString& def) {
    const QJsonValue v = o.value(QLatin1String(key));
    return absent(v) ? def : textForm(v);
}

// A QJsonDocument holds only an array or an object at its top. The value is therefore wrapped in
// an array of one and the two brackets are cut off again: ["a"] becomes "a", with its quotes and
// escapes in place.
QByteArray encodeValue(const QJsonValue& v) {
    QByteArray one = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return one.mid(1, one.size() - 2);
}

}  // namespace

// Reads the wall clock, so a later call can give a smaller value after the system clock was set
// back.
qint64 nowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QString formatTaskTime(qint64 epochMicros) {
    // Floor division: the microseconds of a time before the epoch still count forwards.
    qint64 ms = epochMicros / 1000;
    int micro = static_cast<int>(epochMicros % 1000);
    // C++ division cuts towards zero: -1500 gives -1 ms and -500 µs, which this turns into -2 ms
    // and 500 µs.
    if (micro < 0) {
        --ms;
        micro += 1000;
    }
    QString out =
        QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The padded digits join the milliseconds directly: 5 µs after .123 prints .123005.
    if (micro != 0) out += QStringLiteral("%1").arg(micro, 3, 10, QLatin1Char('0'));
    return out;
}

// Groups 1 to 3 hold the date, 4 to 6 the time, 7 the fraction, 8 the whole zone and 9 to 11 its
// sign, hours and minutes. A group that did not match is empty and converts to 0, so a date alone
// means local midnight.
std::optional<qint64> parseTaskTime(const QString& text) {
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
        R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks digits only; a 30 February or an hour of 25 is refused here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    // Padding on the right keeps the place value: "5" is 500000 µs. Digits past the sixth are
    // dropped.
    const int micro = m.captured(7).left(6).leftJustified(6, QLatin1Char('0')).toInt();
    const QDateTime at =
        m.captured(8).isEmpty() ? QDateTime(date, time, Qt::LocalTime) : QDateTime(date, time, Qt::UTC);
    if (!at.isValid()) return std::nullopt;
    qint64 ms = at.toMSecsSinceEpoch();
    if (!m.captured(9).isEmpty()) {
        const int offset = m.captured(10).toInt() * 60 + m.captured(11).toInt();
        // The time was read as if it were UTC, so the offset is taken off: 08:00+08:00 loses 480
        // minutes and becomes 00:00 UTC.
        ms -= (m.captured(9) == QLatin1String("-") ? -offset : offset) * 60000LL;
    }
    // A year far from now has no microsecond count: the caller takes the current time.
    qint64 micros;
    if (__builtin_mul_overflow(ms, qint64(1000), &micros) || __builtin_add_overflow(micros, micro, &micros))
        return std::nullopt;
    return micros;
}

// A new task has its own cancel token and the present time. fromJson builds through here too and
// then overwrites the time.
DownloadTask::DownloadTask(QString id_, QString name_, QStringList urls_, qint64 expectedSize_)
    : id(std::move(id_)),
      name(std::move(name_)),
      urls(std::move(urls_)),
      expectedSize(expectedSize_),
      cancelToken(std::make_shared<CancelToken>()),
      updated(nowMicros()) {}

QDateTime DownloadTask::updatedTime() const {
    return QDateTime::fromMSecsSinceEpoch(updated / 1000, Qt::LocalTime);
}

void DownloadTask::stamp() {
    updated = nowMicros();
}

// speed, pausing, lineIndex and cancelToken belong to a running transfer and stay out of the
// record; a restored task has their defaults and a fresh token.
QJsonObject DownloadTask::toJson() const {
    QJsonArray list;
    for (const QString& u : urls) list.append(u);
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("version"), version},
        {QStringLiteral("partial"), partial},
        {QStringLiteral("validator"), validator},
        {QStringLiteral("source"), source},
        {QStringLiteral("appId"), appId ? QJsonValue(*appId) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("name"), name},
        {QStringLiteral("urls"), list},
        {QStringLiteral("expected_size"), expectedSize},
        {QStringLiteral("received"), received},
        {QStringLiteral("total"), total},
        {QStringLiteral("status"), taskStatusText(status)},
        {QStringLiteral("path"), path},
        {QStringLiteral("error"), error},
        {QStringLiteral("updated"), formatTaskTime(updated)},
    };
}

QByteArray DownloadTask::toJsonText() const {
    // A field added to toJson must be added here too, or it is missing from the text.
    static const char* const order[] = {"id",    "version", "partial", "validator",     "source",
                                        "appId", "name",    "urls",    "expected_size", "received",
                                        "total", "status",  "path",    "error",         "updated"};
    const QJsonObject o = toJson();
    QByteArray out = "{";
    for (const char* key : order) {
        if (out.size() > 1) out += ',';
        out += encodeValue(QString::fromLatin1(key)) + ':' + encodeValue(o.value(QLatin1String(key)));
    }
    return out + '}';
}

namespace {

// One table serves both directions, so a status cannot be written in one form and looked for in
// another.
const QList<std::pair<TaskStatus, QLatin1String>>& statusTexts() {
    static const QList<std::pair<TaskStatus, QLatin1String>> texts = {
        {TaskStatus::Waiting, QLatin1String("waiting")},
        {TaskStatus::Downloading, QLatin1String("downloading")},
        {TaskStatus::Paused, QLatin1String("paused")},
        {TaskStatus::Cancelled, QLatin1String("cancelled")},
        {TaskStatus::Failed, QLatin1String("failed")},
        {TaskStatus::Done, QLatin1String("done")},
    };
    return texts;
}

}  // namespace

QString taskStatusText(TaskStatus status) {
    for (const auto& [s, text] : statusTexts())
        if (s == status) return text;
    return QStringLiteral("done");
}

TaskStatus taskStatusFromText(const QString& text) {
    // The match is exact and case-sensitive: "Paused" is no known text and ends up as Done.
    for (const auto& [s, t] : statusTexts())
        if (text == t) return s;
    return TaskStatus::Done;
}

// The id, the name and each address go through textForm, so a missing id becomes the text "null"
// and an address stored as 7 becomes "7". The status comes back as stored, even Downloading; no
// transfer is started here.
DownloadTask DownloadTask::fromJson(const QJsonObject& j) {
    const QJsonValue urlsValue = j.value(QLatin1String("urls"));
    QStringList urls;
    if (!absent(urlsValue)) {
        if (!urlsValue.isArray()) wrongType("urls");
        for (const QJsonValue& u : urlsValue.toArray()) urls.append(textForm(u));
    }
    DownloadTask t(textForm(j.value(QLatin1String("id"))), textForm(j.value(QLatin1String("name"))), urls,
                   numberOrNull(j, "expected_size"));
    t.version = stringOrNull(j, "version");
    t.partial = stringOrNull(j, "partial");
    t.validator = stringOrNull(j, "validator");
    t.source = stringOrNull(j, "source");
    const QJsonValue app = j.value(QLatin1String("appId"));
    if (!absent(app)) {
        // A fraction is refused rather than cut as in numberOrNull, since a shortened id would
        // point to another app.
        if (!isInteger(app)) wrongType("appId");
        t.appId = app.toInteger();
    }
    t.received = numberOrNull(j, "received");
    t.total = numberOrNull(j, "total");
    t.status = taskStatusFromText(textOr(j, "status", QStringLiteral("done")));
    t.path = textOr(j, "path", QString());
    t.error = textOr(j, "error", QString());
    const QJsonValue when = j.value(QLatin1String("updated"));
    // An unreadable time does not spoil the record; the current time takes its place. A number
    // works too if its digits form a date: 20240102 is 2 January 2024.
    t.updated = absent(when) ? nowMicros() : parseTaskTime(textForm(when)).value_or(nowMicros());
    return t;
}

QString DownloadTask::rate() const {
    // This also keeps the division below from dividing by zero.
    if (speed <= 0 || status != TaskStatus::Downloading) return {};
    // Whole seconds left. With an unknown total of 0 the result is zero or negative, and the time
    // is left out below.
    const qint64 remaining = (total - received) / speed;
    // Rounded half up by hand: printf would round ties to even.
    const qint64 hundredths = (speed * 100 + kMiB / 2) / kMiB;
    QString line = QString::number(hundredths / 100) + QLatin1Char('.') +
                   QStringLiteral("%1").arg(hundredths % 100, 2, 10, QLatin1Char('0')) +
                   QStringLiteral(" MB/s");
    if (remaining >= 1)
        line += QStringLiteral(" · 约 ") + QString::number(remaining / 60) + QStringLiteral("分") +
                QString::number(remaining % 60) + QStringLiteral("秒");
    return line;
}
