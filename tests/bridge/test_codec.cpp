/*
 * Pins down codec's binary format by encoding values, decoding bytes and comparing both with
 * literal hex. A value is a tag byte followed by little-endian content, with sizes in one, three
 * or five bytes, and doubles and typed lists are padded to an offset counted from the start of the
 * message. A method call is a name and an argument back to back; an envelope starts with a byte
 * for success or error, or is empty for "not implemented". Decoding is strict: bad, short or
 * left-over bytes give no value at all.
 */
#include "codec.h"

#include <QTest>

namespace {

// fromHex() skips characters that are not hex digits, so a typo here shortens the bytes instead of
// raising an error.
QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

// Wraps the number 1 in depth lists, so nested(2) is [[1]]. The number itself is no level:
// kMaxDepth lists still round trip, and one more is refused.
QVariant nested(int depth) {
    QVariant v = 1;
    for (int i = 0; i < depth; ++i) v = QVariantList{v};
    return v;
}

}  // namespace

class TestCodec : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data() {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("null") << QVariant();
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("int32 min") << QVariant(std::numeric_limits<int>::min());
        QTest::newRow("int32 max") << QVariant(std::numeric_limits<int>::max());
        // One below the int32 range, so four bytes cannot hold it.
        QTest::newRow("int64 small") << QVariant(qint64(std::numeric_limits<int>::min()) - 1);
        QTest::newRow("int64 max") << QVariant(std::numeric_limits<qint64>::max());
        QTest::newRow("float64") << QVariant(-2.5e300);
        QTest::newRow("empty string") << QVariant(QString(""));
        QTest::newRow("chinese") << QVariant(QStringLiteral("Brivane开源集 下载完成"));
        // The string lengths sit on both sides of the points where the size prefix grows, from 253
        // to 254 and from 65535 to 65536.
        QTest::newRow("string 253") << QVariant(QString(253, 'a'));
        QTest::newRow("string 254") << QVariant(QString(254, 'b'));
        QTest::newRow("string 65535") << QVariant(QString(65535, 'c'));
        QTest::newRow("string 65536") << QVariant(QString(65536, 'd'));
        // The length is passed explicitly because the data starts with a zero byte and would be
        // empty if read as a C string.
        QTest::newRow("bytes") << QVariant(QByteArray("\x00\xff\x10", 3));
        QTest::newRow("bytes 70000") << QVariant(QByteArray(70000, '\x7f'));
        QVariantList longList;
        for (int i = 0; i < 300; ++i) longList << i;
        QTest::newRow("list 300") << QVariant(longList);
        QTest::newRow("nested") << QVariant(QVariantList{
            1, QVariantMap{{"a", QVariantList{2.5, QString("x"), QVariant()}}, {"b", QVariantMap{}}},
            QByteArray("z")});
        QTest::newRow("deep but allowed") << nested(codec::kMaxDepth);
        // Too wide for 64 bits; LargeInt carries such a number as signed hex text.
        QTest::newRow("large int") << QVariant::fromValue(codec::LargeInt{"-1ffffffffffffffffff"});
        QTest::newRow("int32s") << QVariant::fromValue(
            QList<qint32>{0, -1, std::numeric_limits<qint32>::min()});
        QTest::newRow("int32s empty") << QVariant::fromValue(QList<qint32>{});
        QTest::newRow("int64s") << QVariant::fromValue(QList<qint64>{std::numeric_limits<qint64>::max(), -7});
        QTest::newRow("float64s") << QVariant::fromValue(QList<double>{0.5, -1e300});
        QTest::newRow("float32s") << QVariant::fromValue(QList<float>{1.5f, -0.25f});
        QList<qint64> many(300);
        // The shift pushes each value but the first beyond 32 bits, so a codec that cut values to
        // int32 would fail. The count of 300 also needs the three-byte form fe 2c 01, which makes
        // the header four bytes long and leaves four bytes of padding before the first value.
        for (int i = 0; i < 300; ++i) many[i] = qint64(i) << 33;
        QTest::newRow("int64s 300") << QVariant::fromValue(many);
        // Each typed list after an odd number of bytes still lines up with the message.
        QTest::newRow("typed lists in a list") << QVariant(
            QVariantList{QString("abc"), QVariant::fromValue(QList<double>{2.25}), true,
                         QVariant::fromValue(QList<float>{3.0f}), QVariant::fromValue(QList<qint32>{9}),
                         QVariant::fromValue(QList<qint64>{-9}), QVariant::fromValue(codec::LargeInt{"ff"})});
    }
    void roundTrip() {
        QFETCH(QVariant, value);
        const auto bytes = codec::encode(value);
        QVERIFY(bytes);
        const auto back = codec::decode(*bytes);
        QVERIFY(back);
        QCOMPARE(*back, value);
        // QVariant can compare numbers of different types as equal, so a qint64 that came back as
        // an int would pass the line above. The type check catches that.
        QCOMPARE(back->metaType(), value.metaType());
    }

    void sizePrefixes_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("prefix");
        // Up to 253 the length is a single byte. fe announces two bytes of length and ff four, so
        // 254 becomes fe fe 00 and 65536 becomes ff 00 00 01 00. The 07 in front is the string
        // tag.
        QTest::newRow("253 in one byte") << 253 << hex("07fd");
        QTest::newRow("254 needs u16") << 254 << hex("07fefe00");
        QTest::newRow("65535 still u16") << 65535 << hex("07feffff");
        QTest::newRow("65536 needs u32") << 65536 << hex("07ff00000100");
    }
    void sizePrefixes() {
        QFETCH(int, length);
        QFETCH(QByteArray, prefix);
        const auto bytes = codec::encode(QString(length, 'a'));
        QVERIFY(bytes);
        QCOMPARE(bytes->left(prefix.size()), prefix);
        // Nothing follows the text, neither padding nor a terminator: 254 letters take 4 + 254 =
        // 258 bytes.
        QCOMPARE(bytes->size(), prefix.size() + length);
    }

    void exactBytes_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("int32") << QVariant(-2) << hex("03feffffff");
        // Bit 40 is the lowest bit of byte 5, which is why 01 stands sixth among the eight
        // little-endian bytes.
        QTest::newRow("int64") << QVariant(qint64(1) << 40) << hex("040000000000010000");
        // An unsigned value above the int32 maximum is widened to 64 bits. Written as an int32,
        // ffffffff would read back as -1.
        QTest::newRow("unsigned beyond int32") << QVariant(4294967295u) << hex("04ffffffff00000000");
        // Tag at 0, seven padding bytes, the double at offset 8.
        QTest::newRow("float64 aligned") << QVariant(1.0) << hex("0600000000000000000000000000f03f");
        // Keys are full values with their own tag: one entry, then the string "k" as 07 01 6b,
        // then 01 for true.
        QTest::newRow("map") << QVariant(QVariantMap{{"k", true}}) << hex("0d0107016b01");
        QTest::newRow("null pointer") << QVariant::fromValue(nullptr) << hex("00");
        // The size counts the hex digits, and the digits travel as text: 31 66 is "1f".
        QTest::newRow("large int") << QVariant::fromValue(codec::LargeInt{"1f"}) << hex("05023166");
        // Tag, count, padding to 4, then the values.
        QTest::newRow("int32s aligned") << QVariant::fromValue(QList<qint32>{1, -2})
                                        << hex("09020000"
                                               "01000000"
                                               "feffffff");
        // Tag and count take two bytes, so six bytes of padding bring the first value to offset 8.
        QTest::newRow("int64s aligned") << QVariant::fromValue(QList<qint64>{1})
                                        << hex("0a01000000000000"
                                               "0100000000000000");
        QTest::newRow("float64s aligned") << QVariant::fromValue(QList<double>{1.0})
                                          << hex("0b01000000000000"
                                                 "000000000000f03f");
        QTest::newRow("float32s aligned") << QVariant::fromValue(QList<float>{1.0f})
                                          << hex("0e010000"
                                                 "0000803f");
        // The padding is written even when no values follow, so an empty list is eight bytes long.
        // The decoder expects these bytes too, or the next value would be read from the wrong
        // place.
        QTest::newRow("empty int64s still pad")
            << QVariant::fromValue(QList<qint64>{}) << hex("0a00000000000000");
    }
    void exactBytes() {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, bytes);
        // A failed encode turns into "?", which matches no expected row, so it shows up as a
        // mismatch instead of reading an empty optional.
        QCOMPARE(codec::encode(value).value_or("?"), bytes);
    }

    void floatInsideCallIsAlignedToMessage() {
        // "x" takes 3 bytes, the tag sits at 3, padding to 8.
        const auto call = codec::encodeMethodCall("x", 0.5);
        QVERIFY(call);
        // Only four padding bytes follow the tag here, while the same double encoded alone gets
        // seven. An argument can therefore not be encoded separately and appended to the name.
        QCOMPARE(*call, hex("0701780600000000000000000000e03f"));
        const auto back = codec::decodeMethodCall(*call);
        QVERIFY(back);
        QCOMPARE(back->argument, QVariant(0.5));
    }

    // A QVariantMap has string keys only. A map with other keys is held as MapEntries, a list of
    // pairs in their given order, but uses the same map tag 0d on the wire, and decoding picks the
    // type by looking at the keys.
    void mapsWithOtherKeys() {
        codec::MapEntries entries;
        entries.entries = {{1, QString("one")}, {QString("k"), 2}};
        const auto bytes = codec::encode(QVariant::fromValue(entries));
        QVERIFY(bytes);
        QCOMPARE(*bytes, hex("0d02030100000007036f6e6507016b0302000000"));
        const auto back = codec::decode(*bytes);
        QVERIFY(back);
        QCOMPARE(back->metaType(), QMetaType::fromType<codec::MapEntries>());
        const auto got = back->value<codec::MapEntries>().entries;
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0].first, QVariant(1));
        QCOMPARE(got[0].second, QVariant(QString("one")));
        QCOMPARE(got[1].first, QVariant(QString("k")));

        // A repeated string key keeps both entries rather than dropping one.
        const auto dup = codec::decode(hex("0d0207016b030100000007016b0302000000"));
        QVERIFY(dup);
        QCOMPARE(dup->value<codec::MapEntries>().entries.size(), 2);
    }

    void unsupportedTypesDoNotEncode() {
        QVERIFY(!codec::encode(QVariant::fromValue(QPoint(1, 2))));
        // One unsupported element makes the whole list fail; it is not replaced by null or left
        // out.
        QVERIFY(!codec::encode(QVariantList{1, QVariant::fromValue(QPoint())}));
        QVERIFY(!codec::encode(nested(codec::kMaxDepth + 1)));
        // The largest integer form is a signed int64, so an unsigned value above its maximum is
        // refused rather than turned negative.
        QVERIFY(!codec::encode(QVariant(std::numeric_limits<quint64>::max())));
    }

    void methodCallBytes() {
        const auto call = codec::encodeMethodCall("done", QStringLiteral("a.zip"));
        QVERIFY(call);
        // Nothing encloses the two parts: the argument starts right after the last byte of the
        // name.
        QCOMPARE(*call, hex("0704646f6e65") + hex("0705612e7a6970"));
        const auto back = codec::decodeMethodCall(*call);
        QVERIFY(back);
        QCOMPARE(back->method, QString("done"));
        QCOMPARE(back->argument, QVariant(QString("a.zip")));

        // A missing argument is still written, as null. The decoder refuses a call that ends after
        // its name.
        QCOMPARE(codec::encodeMethodCall("tray", {}).value_or("?"), hex("070474726179") + hex("00"));
    }

    void envelopes() {
        QCOMPARE(codec::encodeNotImplemented(), QByteArray());
        // The first 00 means success and the second is the null value; the success byte alone
        // would be refused.
        QCOMPARE(codec::encodeSuccess({}).value_or("?"), hex("0000"));
        QCOMPARE(codec::encodeSuccess(7).value_or("?"), hex("000307000000"));
        // An empty message travels as null.
        QCOMPARE(codec::encodeError("tray", "").value_or("?"), hex("0107047472617900") + hex("00"));
        // An error holds a code, a message and details in that order. The details here are true,
        // hence the final 01.
        QCOMPARE(codec::encodeError("e", "m", true).value_or("?"), hex("010701650701") + "m" + hex("01"));

        auto e = codec::decodeEnvelope({});
        QVERIFY(e);
        QCOMPARE(e->kind, codec::Envelope::NotImplemented);

        e = codec::decodeEnvelope(hex("000705") + "hello");
        QVERIFY(e);
        QCOMPARE(e->kind, codec::Envelope::Success);
        QCOMPARE(e->value, QVariant(QString("hello")));

        e = codec::decodeEnvelope(hex("0107047472617900") + hex("0c00"));
        QVERIFY(e);
        QCOMPARE(e->kind, codec::Envelope::Error);
        QCOMPARE(e->code, QString("tray"));
        // The null on the wire comes back as an empty string, so a reader cannot tell an empty
        // message from an absent one.
        QCOMPARE(e->message, QString());
        QCOMPARE(e->details, QVariant(QVariantList{}));

        e = codec::decodeEnvelope(hex("010701650703") + "bad" + hex("00"));
        QVERIFY(e);
        QCOMPARE(e->message, QString("bad"));
    }

    void malformed_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("bad tag 5") << hex("05");
        // Claims two values but holds one. Counts and sizes in the rows below lie in the same
        // manner, and each must be refused before anything past the end is read.
        QTest::newRow("int32s count lies") << hex("0902000001000000");
        // The values would begin at offset 4, but the message ends at 3.
        QTest::newRow("int32s no padding room") << hex("090100");
        QTest::newRow("int64s short") << hex("0a01000000000000010000");
        // Claims 4294967295 doubles, about 34 GB, with 16 bytes left. Reserving room by the count
        // before comparing it with the remaining bytes would ask for all of that.
        QTest::newRow("float64s huge count") << hex("0bffffffffff000000") + QByteArray(16, '\0');
        QTest::newRow("float32s short") << hex("0e010000000080");
        QTest::newRow("large int invalid utf8") << hex("0501ff");
        QTest::newRow("tag 15") << hex("0f");
        QTest::newRow("tag 0xff") << hex("ff");
        QTest::newRow("int32 short") << hex("03010203");
        QTest::newRow("int64 short") << hex("0401020304050607");
        QTest::newRow("float64 no padding room") << hex("060000");
        QTest::newRow("float64 short") << hex("06000000000000000000");
        QTest::newRow("string length past end") << hex("070561");
        QTest::newRow("u16 length cut") << hex("07fe01");
        // The little-endian length 00 01 is 256, one more than the 255 letters that follow.
        QTest::newRow("u16 length past end") << hex("07fe0001") + QByteArray(255, 'a');
        QTest::newRow("u32 length cut") << hex("07ff010000");
        QTest::newRow("u32 huge length") << hex("07ffffffffff") + "abc";
        QTest::newRow("bytes past end") << hex("0803aabb");
        QTest::newRow("list count lies") << hex("0cffffffffff00");
        QTest::newRow("list element missing") << hex("0c0201");
        QTest::newRow("map value missing") << hex("0d010701");
        // Claims 65536 entries, while the two zero bytes amount to a single pair of nulls.
        QTest::newRow("map count lies") << hex("0dff00000100") + hex("0000");
        // c3 announces a two-byte character, but 28 is no continuation byte. The next two rows are
        // well-formed bit patterns that UTF-8 still forbids: the surrogate U+D800, and "/" spelled
        // with two bytes instead of one.
        QTest::newRow("invalid utf8") << hex("0702c328");
        QTest::newRow("surrogate in utf8") << hex("0703eda080");
        QTest::newRow("overlong utf8") << hex("0702c0af");
        // A complete null with one byte left over. The message must be used up entirely, otherwise
        // two messages run together would pass as one.
        QTest::newRow("trailing byte") << hex("0000");
        QTest::newRow("trailing after list") << hex("0c010000");
        QByteArray deep;
        // Running up to and including kMaxDepth gives one list more than allowed, around a null.
        // Apart from the depth these bytes are well formed.
        for (int i = 0; i <= codec::kMaxDepth; ++i) deep += hex("0c01");
        deep += hex("00");
        QTest::newRow("too deep") << deep;
        QByteArray deepMaps;
        for (int i = 0; i <= codec::kMaxDepth; ++i) deepMaps += hex("0d010000");
        QTest::newRow("too deep maps") << deepMaps;
    }
    void malformed() {
        QFETCH(QByteArray, bytes);
        QVERIFY(!codec::decode(bytes));
    }

    void malformedCallsAndEnvelopes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isCall");
        QTest::newRow("call without argument") << hex("070474726179") << true;
        // The name is the int 0 here. It decodes as a value but is not accepted as a method name.
        QTest::newRow("call name not a string") << hex("0300000000") + hex("00") << true;
        QTest::newRow("call trailing") << hex("07047472617900") + hex("00") << true;
        QTest::newRow("call cut name") << hex("070a7472") << true;
        QTest::newRow("envelope unknown kind") << hex("0200") << false;
        QTest::newRow("success without value") << hex("00") << false;
        QTest::newRow("success trailing") << hex("000000") << false;
        QTest::newRow("error code not string") << hex("01000000") << false;
        // The message may be a string or null; this one is true.
        QTest::newRow("error message not string") << hex("010701650100") << false;
        // The details have to be present even when there are none, as an explicit null.
        QTest::newRow("error without details") << hex("0107016500") << false;
        QTest::newRow("error trailing") << hex("01070165000000") << false;
    }
    void malformedCallsAndEnvelopes() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isCall);
        if (isCall)
            QVERIFY(!codec::decodeMethodCall(bytes));
        else
            QVERIFY(!codec::decodeEnvelope(bytes));
    }

    void utf8Validation_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("abc") << true;
        QTest::newRow("chinese") << QStringLiteral("开源").toUtf8() << true;
        QTest::newRow("emoji") << hex("f09f9880") << true;
        // U+10FFFF, the last code point; the next row is U+110000, one past it.
        QTest::newRow("max code point") << hex("f48fbfbf") << true;
        QTest::newRow("above max") << hex("f4908080") << false;
        QTest::newRow("lone continuation") << hex("80") << false;
        QTest::newRow("cut sequence") << hex("e5bc") << false;
        // A three-byte spelling of U+0000. The row below spells U+F000 with four bytes where three
        // are enough. A character must use its shortest form.
        QTest::newRow("overlong 3 byte") << hex("e08080") << false;
        QTest::newRow("overlong 4 byte") << hex("f08f8080") << false;
        QTest::newRow("high surrogate") << hex("edb080") << false;
        QTest::newRow("byte ff") << hex("61ff") << false;
    }
    void utf8Validation() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(codec::isValidUtf8(bytes), valid);
    }
};

QTEST_GUILESS_MAIN(TestCodec)
#include "test_codec.moc"
