#pragma once
// Tagged binary codec of the host channel, modelled on the UI engine's standard message
// codec. Little-endian throughout.
//
// Values and their QVariant forms:
//   null      0x00  QVariant() (an invalid QVariant; std::nullptr_t also encodes as null)
//   true      0x01  bool
//   false     0x02  bool
//   int32     0x03  int (any integer type whose value fits 32 bits encodes as int32)
//   int64     0x04  qint64
//   large int 0x05  codec::LargeInt (its digits as UTF-8 text, as the engine sends them)
//   float64   0x06  double (padded so the 8 value bytes start at a multiple of 8,
//                   counted from the start of the whole message)
//   string    0x07  QString (UTF-8; invalid UTF-8 is malformed)
//   bytes     0x08  QByteArray
//   int32s    0x09  QList<qint32> (count, padding to 4, the values)
//   int64s    0x0A  QList<qint64> (count, padding to 8, the values)
//   float64s  0x0B  QList<double> (count, padding to 8, the values)
//   list      0x0C  QVariantList (QStringList also encodes as a list)
//   map       0x0D  QVariantMap when every key is a string and no key repeats; otherwise
//                   codec::MapEntries, the entries in wire order. QVariantMap, QVariantHash
//                   and MapEntries all encode as a map.
//   float32s  0x0E  QList<float> (count, padding to 4, the values)
// Padding is counted from the start of the whole message, as for float64.
// Sizes (string/bytes length, element counts): < 254 in one byte, else 254 + u16, else
// 255 + u32.
//
// Method call: encoded method name (a string) followed by the encoded argument.
// Reply envelope: empty = not implemented; 0x00 + value = success;
// 0x01 + code (string) + message (string, null when empty) + details = error.
//
// Decoders check every length against the buffer, limit the nesting depth and reject
// trailing bytes; anything they cannot read is "malformed" (std::nullopt).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>

namespace codec {

inline constexpr const char* kMalformed = "malformed";
inline constexpr int kMaxDepth = 64;

struct MapEntries {
    QList<QPair<QVariant, QVariant>> entries;
};

// An integer too large for 64 bits, kept as the text it travels as.
struct LargeInt {
    QString digits;
    friend bool operator==(const LargeInt& a, const LargeInt& b) { return a.digits == b.digits; }
};

// std::nullopt when the value holds a type the codec cannot carry.
std::optional<QByteArray> encode(const QVariant& value);
// Exactly one value filling the whole buffer.
std::optional<QVariant> decode(QByteArrayView bytes);

struct MethodCall {
    QString method;
    QVariant argument;
};
std::optional<QByteArray> encodeMethodCall(const QString& method, const QVariant& argument);
std::optional<MethodCall> decodeMethodCall(QByteArrayView bytes);

struct Envelope {
    enum Kind { NotImplemented, Success, Error };
    Kind kind = NotImplemented;
    QVariant value;  // success
    QString code, message;
    QVariant details;
};
QByteArray encodeNotImplemented();
std::optional<QByteArray> encodeSuccess(const QVariant& value);
std::optional<QByteArray> encodeError(const QString& code, const QString& message,
                                      const QVariant& details = {});
std::optional<Envelope> decodeEnvelope(QByteArrayView bytes);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(QByteArrayView bytes);

}  // namespace codec

Q_DECLARE_METATYPE(codec::MapEntries)
Q_DECLARE_METATYPE(codec::LargeInt)
