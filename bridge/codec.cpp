/*
 * Converts QVariant values to tagged bytes and back, and builds method calls and reply envelopes
 * from the same two routines. Writer::value and Reader::value mirror each other tag by tag and
 * call themselves for the contents of lists and maps, passing a depth that both cap at kMaxDepth.
 * Padding depends on the offset within the whole message, so one Writer or Reader has to handle a
 * message from its first byte to its last. A false from any level travels up to the public
 * function, which drops the partial result and returns std::nullopt.
 */
#include "codec.h"

#include <QHash>
#include <QMap>
#include <QStringList>

#include <cstring>
#include <limits>
#include <type_traits>

namespace codec {
namespace {

// These numbers are written to the wire as they stand, so renumbering one breaks exchange with a
// peer that uses the old value. A new tag needs a branch in both Writer::value and Reader::value;
// the reader fails on a tag it has no case for.
enum Tag : quint8 {
    TagNull = 0,
    TagTrue = 1,
    TagFalse = 2,
    TagInt32 = 3,
    TagInt64 = 4,
    TagLargeInt = 5,
    TagFloat64 = 6,
    TagString = 7,
    TagBytes = 8,
    TagInt32List = 9,
    TagInt64List = 10,
    TagFloat64List = 11,
    TagList = 12,
    TagMap = 13,
    TagFloat32List = 14,
};

// Gives the raw bits of a number, widened to 64 bits. Floats are copied with memcpy because
// reading them through a cast pointer is undefined behaviour. Signed integers pass through their
// own unsigned type first, so a qint32 of -1 becomes 0xFFFFFFFF without sign bits above it.
template <typename T>
quint64 bitsOf(T v) {
    if constexpr (std::is_floating_point_v<T>) {
        using U = std::conditional_t<sizeof(T) == 4, quint32, quint64>;
        U bits;
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    } else {
        return quint64(std::make_unsigned_t<T>(v));
    }
}

// Inverse of bitsOf: narrows to the width of T before reinterpreting, so a float is rebuilt from
// the low 32 bits only.
template <typename T>
T fromBits(quint64 bits) {
    if constexpr (std::is_floating_point_v<T>) {
        using U = std::conditional_t<sizeof(T) == 4, quint32, quint64>;
        const U narrow = U(bits);
        T v;
        std::memcpy(&v, &narrow, sizeof v);
        return v;
    } else {
        return T(std::make_unsigned_t<T>(bits));
    }
}

// Appends to a buffer owned by the caller, which must outlive the Writer. After value() returns
// false the buffer holds a partly written message and must be thrown away.
class Writer {
public:
    explicit Writer(QByteArray& out) : out_(out) {}

    void byte(quint8 b) { out_.append(char(b)); }
    template <typename T>
    void little(T v) {
        for (size_t i = 0; i < sizeof(T); ++i) byte(quint8((quint64(v) >> (8 * i)) & 0xff));
    }
    // Bytes 254 and 255 announce a longer form, which is why the one-byte form ends at 253. For
    // example, 253 is FD, 254 is FE FE 00, 300 is FE 2C 01 and 65536 is FF 00 00 01 00.
    void size(quint32 n) {
        if (n < 254) {
            byte(quint8(n));
        } else if (n <= 0xffff) {
            byte(254);
            little(quint16(n));
        } else {
            byte(255);
            little(n);
        }
    }
    void blob(QByteArrayView b) {
        size(quint32(b.size()));
        out_.append(b.data(), b.size());
    }

    bool value(const QVariant& v, int depth) {
        // The outermost value has depth 0, so a scalar inside 64 nested lists sits at depth 64 and
        // still passes; one more level fails.
        if (depth > kMaxDepth) return false;
        if (!v.isValid() || v.metaType().id() == QMetaType::Nullptr) {
            byte(TagNull);
            return true;
        }
        switch (v.metaType().id()) {
            case QMetaType::Bool:
                byte(v.toBool() ? TagTrue : TagFalse);
                return true;
            case QMetaType::Int:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::SChar:
            case QMetaType::UChar:
            case QMetaType::Long:
            case QMetaType::LongLong:
                integer(v.toLongLong());
                return true;
            case QMetaType::UInt:
            case QMetaType::ULong:
            case QMetaType::ULongLong: {
                const qulonglong u = v.toULongLong();
                // The wire integers are signed, so an unsigned value above the qint64 maximum is
                // refused instead of wrapping to a negative number. A quint32 of 3000000000 passes
                // here and goes out as int64, since it exceeds the int32 range.
                if (u > qulonglong(std::numeric_limits<qint64>::max())) return false;
                integer(qint64(u));
                return true;
            }
            // A float is widened to double here and therefore decodes as a double; only
            // QList<float> keeps 32-bit values.
            case QMetaType::Double:
            case QMetaType::Float:
                byte(TagFloat64);
                align(8);
                little(bitsOf(v.toDouble()));
                return true;
            case QMetaType::QString:
                byte(TagString);
                blob(v.toString().toUtf8());
                return true;
            case QMetaType::QByteArray:
                byte(TagBytes);
                blob(v.toByteArray());
                return true;
            case QMetaType::QStringList:
            case QMetaType::QVariantList: {
                const QVariantList list = v.toList();
                byte(TagList);
                size(quint32(list.size()));
                for (const QVariant& item : list)
                    if (!value(item, depth + 1)) return false;
                return true;
            }
            case QMetaType::QVariantMap:
                return keyed(v.toMap(), depth);
            case QMetaType::QVariantHash:
                return keyed(v.toHash(), depth);
            default:
                break;
        }
        // These types get their metatype ids at run time, so they can't be case labels and are
        // compared after the switch.
        if (v.metaType() == QMetaType::fromType<LargeInt>()) {
            byte(TagLargeInt);
            blob(v.value<LargeInt>().digits.toUtf8());
            return true;
        }
        if (v.metaType() == QMetaType::fromType<QList<qint32>>())
            return typed(TagInt32List, v.value<QList<qint32>>());
        if (v.metaType() == QMetaType::fromType<QList<qint64>>())
            return typed(TagInt64List, v.value<QList<qint64>>());
        if (v.metaType() == QMetaType::fromType<QList<double>>())
            return typed(TagFloat64List, v.value<QList<double>>());
        if (v.metaType() == QMetaType::fromType<QList<float>>())
            return typed(TagFloat32List, v.value<QList<float>>());
        if (v.metaType() == QMetaType::fromType<MapEntries>()) {
            // Entries are written in stored order with repeated keys kept, so a map that decoded
            // to MapEntries encodes again with the same entries in the same order.
            const auto entries = v.value<MapEntries>().entries;
            byte(TagMap);
            size(quint32(entries.size()));
            for (const auto& [k, val] : entries)
                if (!value(k, depth + 1) || !value(val, depth + 1)) return false;
            return true;
        }
        return false;
    }

private:
    // Pads with zeros up to the next multiple, measured on the whole buffer. A lone double has its
    // tag at 0, seven zeros and its value at 8; behind an envelope's kind byte the tag is at 1 and
    // six zeros follow.
    void align(qsizetype to) {
        while (out_.size() % to != 0) byte(0);
    }

    template <typename T>
    bool typed(Tag tag, const QList<T>& values) {
        byte(tag);
        size(quint32(values.size()));
        // Padding follows the count even when the list is empty, and Reader::typed expects it
        // there: an empty int32 list at the start of a message is tag, 0 and two padding bytes.
        align(sizeof(T));
        for (T value : values) {
            const quint64 bits = bitsOf(value);
            for (size_t i = 0; i < sizeof(T); ++i) byte(quint8((bits >> (8 * i)) & 0xff));
        }
        return true;
    }

    // Serves both QVariantMap and QVariantHash. A map is written in key order, but a hash has no
    // fixed order, so equal hashes may give different bytes.
    template <typename M>
    bool keyed(const M& map, int depth) {
        byte(TagMap);
        size(quint32(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (!value(it.key(), depth + 1) || !value(it.value(), depth + 1)) return false;
        return true;
    }

    void integer(qint64 n) {
        if (n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max()) {
            byte(TagInt32);
            little(quint32(qint32(n)));
        } else {
            byte(TagInt64);
            little(quint64(n));
        }
    }

    QByteArray& out_;
};

// Reads from a view of the whole message; positions count from its start so that
// float64 padding lines up as the writer laid it out.
class Reader {
public:
    explicit Reader(QByteArrayView in, qsizetype pos = 0) : in_(in), pos_(pos) {}

    bool atEnd() const { return pos_ == in_.size(); }
    qsizetype remaining() const { return in_.size() - pos_; }

    bool byte(quint8& b) {
        if (remaining() < 1) return false;
        b = quint8(in_[pos_++]);
        return true;
    }
    template <typename T>
    bool little(T& v) {
        if (remaining() < qsizetype(sizeof(T))) return false;
        quint64 acc = 0;
        for (size_t i = 0; i < sizeof(T); ++i) acc |= quint64(quint8(in_[pos_ + i])) << (8 * i);
        pos_ += sizeof(T);
        v = T(acc);
        return true;
    }
    bool size(quint32& n) {
        quint8 b;
        if (!byte(b)) return false;
        if (b < 254) {
            n = b;
            return true;
        }
        if (b == 254) {
            quint16 s;
            if (!little(s)) return false;
            n = s;
            return true;
        }
        return little(n);
    }
    // Hands out a view into the input, not a copy. It is valid only as long as the message buffer,
    // which is why value() turns it into a QString or QByteArray before returning.
    bool blob(QByteArrayView& out) {
        quint32 n;
        if (!size(n) || qsizetype(n) > remaining()) return false;
        out = in_.sliced(pos_, n);
        pos_ += n;
        return true;
    }

    bool value(QVariant& out, int depth) {
        if (depth > kMaxDepth) return false;
        quint8 tag;
        if (!byte(tag)) return false;
        switch (tag) {
            case TagNull:
                out = QVariant();
                return true;
            case TagTrue:
            case TagFalse:
                out = QVariant(tag == TagTrue);
                return true;
            case TagInt32: {
                quint32 n;
                if (!little(n)) return false;
                out = QVariant(int(qint32(n)));
                return true;
            }
            case TagInt64: {
                quint64 n;
                if (!little(n)) return false;
                out = QVariant(qint64(n));
                return true;
            }
            case TagFloat64: {
                quint64 bits;
                if (!align(8) || !little(bits)) return false;
                out = QVariant(fromBits<double>(bits));
                return true;
            }
            case TagLargeInt: {
                QByteArrayView b;
                // The check has to come before fromUtf8, which would replace broken sequences with
                // U+FFFD instead of reporting them.
                if (!blob(b) || !isValidUtf8(b)) return false;
                out = QVariant::fromValue(LargeInt{QString::fromUtf8(b)});
                return true;
            }
            case TagInt32List:
                return typed<qint32>(out);
            case TagInt64List:
                return typed<qint64>(out);
            case TagFloat64List:
                return typed<double>(out);
            case TagFloat32List:
                return typed<float>(out);
            case TagString: {
                QByteArrayView b;
                if (!blob(b) || !isValidUtf8(b)) return false;
                out = QVariant(QString::fromUtf8(b));
                return true;
            }
            case TagBytes: {
                QByteArrayView b;
                if (!blob(b)) return false;
                out = QVariant(b.toByteArray());
                return true;
            }
            case TagList: {
                quint32 n;
                // Every element takes at least one byte: a count beyond that is a lie.
                if (!size(n) || qsizetype(n) > remaining()) return false;
                QVariantList list;
                list.reserve(n);
                for (quint32 i = 0; i < n; ++i) {
                    QVariant item;
                    if (!value(item, depth + 1)) return false;
                    list.append(item);
                }
                out = list;
                return true;
            }
            case TagMap: {
                quint32 n;
                // A key and a value take at least one byte each, so 7 remaining bytes allow at
                // most 3 entries. Checking first also keeps a huge count from reaching reserve().
                if (!size(n) || qsizetype(n) > remaining() / 2) return false;
                MapEntries entries;
                entries.entries.reserve(n);
                // Both forms are built side by side, because a later key can still rule out the
                // plain map. The first non-string or repeated key clears the flag for good, and
                // the entries list already holds the pairs read before it. An empty map stays a
                // QVariantMap.
                bool stringKeys = true;
                QVariantMap map;
                for (quint32 i = 0; i < n; ++i) {
                    QVariant k, val;
                    if (!value(k, depth + 1) || !value(val, depth + 1)) return false;
                    if (stringKeys) {
                        if (k.metaType().id() != QMetaType::QString || map.contains(k.toString()))
                            stringKeys = false;
                        else
                            map.insert(k.toString(), val);
                    }
                    entries.entries.append({k, val});
                }
                out = stringKeys ? QVariant(map) : QVariant::fromValue(entries);
                return true;
            }
            default:
                return false;
        }
    }

    qsizetype pos() const { return pos_; }

private:
    bool align(qsizetype to) {
        // The outer modulo turns a full step into zero: at position 9 with a step of 8 the pad is
        // 7, at 16 it is 0 and not 8.
        const qsizetype pad = (to - pos_ % to) % to;
        if (remaining() < pad) return false;
        pos_ += pad;
        return true;
    }

    template <typename T>
    bool typed(QVariant& out) {
        quint32 n;
        if (!size(n) || !align(sizeof(T))) return false;
        // Multiplied in 64 bits, since a 32-bit count times 8 can exceed 32 bits. Once this
        // passes, the reads in the loop below can't run short, so their result isn't tested.
        if (qint64(n) * qint64(sizeof(T)) > qint64(remaining())) return false;
        QList<T> values;
        values.reserve(n);
        for (quint32 i = 0; i < n; ++i) {
            std::conditional_t<sizeof(T) == 4, quint32, quint64> bits = 0;
            little(bits);
            values.append(fromBits<T>(bits));
        }
        out = QVariant::fromValue(values);
        return true;
    }

    QByteArrayView in_;
    qsizetype pos_;
};

}  // namespace

std::optional<QByteArray> encode(const QVariant& value) {
    QByteArray out;
    Writer w(out);
    if (!w.value(value, 0)) return std::nullopt;
    return out;
}

std::optional<QVariant> decode(QByteArrayView bytes) {
    Reader r(bytes);
    QVariant v;
    if (!r.value(v, 0) || !r.atEnd()) return std::nullopt;
    return v;
}

// Both values go through one Writer, because the argument's padding counts the name. The name
// "play" takes 6 bytes, so a double argument has its tag at 6, one zero and its value at 8;
// encoded on its own and appended, its value would land at 14.
std::optional<QByteArray> encodeMethodCall(const QString& method, const QVariant& argument) {
    QByteArray out;
    Writer w(out);
    if (!w.value(method, 0) || !w.value(argument, 0)) return std::nullopt;
    return out;
}

std::optional<MethodCall> decodeMethodCall(QByteArrayView bytes) {
    Reader r(bytes);
    QVariant name, argument;
    if (!r.value(name, 0) || name.metaType().id() != QMetaType::QString) return std::nullopt;
    if (!r.value(argument, 0) || !r.atEnd()) return std::nullopt;
    return MethodCall{name.toString(), argument};
}

// The empty buffer differs from a successful null reply, which is the two bytes 00 00.
QByteArray encodeNotImplemented() {
    return {};
}

std::optional<QByteArray> encodeSuccess(const QVariant& value) {
    QByteArray out;
    Writer w(out);
    // The kind byte goes in before the value so that it counts towards the value's padding.
    w.byte(0);
    if (!w.value(value, 0)) return std::nullopt;
    return out;
}

std::optional<QByteArray> encodeError(const QString& code, const QString& message, const QVariant& details) {
    QByteArray out;
    Writer w(out);
    w.byte(1);
    // Strings at depth 0 can't fail to encode, so only the details decide the result.
    w.value(code, 0);
    w.value(message.isEmpty() ? QVariant() : QVariant(message), 0);
    if (!w.value(details, 0)) return std::nullopt;
    return out;
}

std::optional<Envelope> decodeEnvelope(QByteArrayView bytes) {
    Envelope e;
    // A fresh Envelope already has the kind NotImplemented.
    if (bytes.isEmpty()) return e;
    Reader r(bytes);
    quint8 kind = 0;
    if (!r.byte(kind)) return std::nullopt;
    if (kind == 0) {
        e.kind = Envelope::Success;
        if (!r.value(e.value, 0) || !r.atEnd()) return std::nullopt;
        return e;
    }
    if (kind != 1) return std::nullopt;
    e.kind = Envelope::Error;
    QVariant code, message;
    if (!r.value(code, 0) || code.metaType().id() != QMetaType::QString) return std::nullopt;
    if (!r.value(message, 0)) return std::nullopt;
    // A null message decodes to an invalid QVariant, which toString() below turns back into the
    // empty string.
    if (message.isValid() && message.metaType().id() != QMetaType::QString) return std::nullopt;
    if (!r.value(e.details, 0) || !r.atEnd()) return std::nullopt;
    e.code = code.toString();
    e.message = message.toString();
    return e;
}

bool isValidUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // C0 and C1 are left out because they could only start overlong forms. The narrowed
        // second-byte range settles the other cases: E0 80 80 fails as 80 is below A0, ED A0 80
        // (U+D800) as A0 is above 9F, and F4 90 80 80 (U+110000) as 90 is above 8F.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;  // overlong
            if (c == 0xED) hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;  // overlong
            if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        // Must precede the reads below, which would otherwise run past the end on a sequence cut
        // short.
        if (n - i < len) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (int k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

}  // namespace codec
