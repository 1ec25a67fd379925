/*
 * Exercises a Prefs store against real files in a temporary folder: values, wrong types, damaged
 * content, permissions and failed writes. Setters report whether the write reached the disk, while
 * getters fall back to the caller's default. To prove that something was saved, the tests open a
 * second Prefs on the same path or read the file themselves.
 */
#include "core/prefs.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestPrefs : public QObject {
    Q_OBJECT
private:
    // The slots share this folder and keep apart by file name. It is deleted with the test object.
    QTemporaryDir _dir;
    QString file(const QString& name) const { return _dir.filePath(name); }

private Q_SLOTS:
    void valuesSurviveReopen() {
        const QString path = file("sub/dir/prefs.json");
        {
            // The inner scope ends this object before the second one opens the file, so what is
            // read below can only come from disk. The folders in the path do not exist yet and
            // have to be created by the store.
            Prefs p(path);
            QVERIFY(p.setString("bv_s", "文字"));
            QVERIFY(p.setBool("bv_b", true));
            // The number exceeds 32 bits but stays below 2^53, so it is exact even if JSON holds
            // it as a double.
            QVERIFY(p.setInt("bv_i", 1735000000123));
            QVERIFY(p.setDouble("bv_d", 2.5));
            QVERIFY(p.setStringList("bv_l", {"a", "b"}));
            QVERIFY(p.setString("bv_gone", "x"));
            QVERIFY(p.remove("bv_gone"));
        }
        Prefs p(path);
        QCOMPARE(p.getString("bv_s"), QString("文字"));
        QCOMPARE(p.getBool("bv_b"), true);
        QCOMPARE(p.getInt("bv_i"), 1735000000123);
        QCOMPARE(p.getDouble("bv_d"), 2.5);
        QCOMPARE(p.getStringList("bv_l"), QStringList({"a", "b"}));
        QVERIFY(!p.contains("bv_gone"));
        QVERIFY(p.contains("bv_s"));
    }

    // Each row names one key of the file written below, and the last names a key that is not in
    // it.
    void wrongTypeReadsDefault_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("bool") << "b";
        QTest::newRow("string") << "s";
        QTest::newRow("fraction") << "f";
        QTest::newRow("list") << "l";
        QTest::newRow("absent") << "none";
    }
    void wrongTypeReadsDefault() {
        QFETCH(QString, key);
        const QString path = file("types.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(R"({"b":true,"s":"12","f":1.5,"l":["x"]})");
        f.close();
        Prefs p(path);
        // No key holds a whole number, so this check has no exception. The text "12" and the
        // fraction 1.5 must not be converted, unlike in json::integer.
        QCOMPARE(p.getInt(key, 7), 7);
        // Each condition leaves out the one key whose stored type fits that getter.
        if (key != "s") QCOMPARE(p.getString(key, "d"), QString("d"));
        if (key != "b") QCOMPARE(p.getBool(key, true), true);
        if (key != "f") QCOMPARE(p.getDouble(key, 9.5), 9.5);
        if (key != "l") QCOMPARE(p.getStringList(key), QStringList());
    }

    void corruptFileReadsEmptyAndIsReplaced() {
        const QString path = file("corrupt.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"bv_x\": \"unterminated");
        f.close();
        Prefs p(path);
        QVERIFY(!p.contains("bv_x"));
        QVERIFY(p.setString("bv_y", "1"));
        // Opening by path again reads whatever file now has that name, even if the store replaced
        // the old one by renaming.
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        QVERIFY(doc.isObject());
        QCOMPARE(doc.object().value("bv_y").toString(), QString("1"));
    }

    // What a damaged file held is kept beside it before the first write replaces it.
    void damagedFileIsMovedAside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("keptAside");
        QTest::newRow("truncated") << QByteArray(R"({"bv_theme":"dark","bv_agree":tr)") << true;
        QTest::newRow("not an object") << QByteArray(R"(["bv_theme","dark"])") << true;
        // The length is given because the first byte is zero: as a plain C string the content
        // would be empty and nothing would be kept aside. The ten bytes include the literal's
        // closing zero.
        QTest::newRow("binary") << QByteArray("\x00\xff\x10 prefs", 10) << true;
        // Empty or blank content holds nothing to rescue, so no extra file may appear.
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("blank") << QByteArray(" \n") << false;
    }
    void damagedFileIsMovedAside() {
        QFETCH(QByteArray, content);
        QFETCH(bool, keptAside);
        QTemporaryDir dir;
        const QString path = dir.filePath("prefs.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // A known starting mode makes the permission check on the kept copy independent of the
        // umask.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        Prefs p(path);
        // Reading alone yields an empty store; the damaged file has to be moved aside by the time
        // the next write returns.
        QVERIFY(p.keys().isEmpty());
        QVERIFY(p.setString("bv_theme", "light"));
        const QStringList aside = QDir(dir.path()).entryList({"prefs.json.broken-*"}, QDir::Files);
        QCOMPARE(aside.size(), keptAside ? 1 : 0);
        if (keptAside) {
            QFile copy(dir.filePath(aside.first()));
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), content);
            QVERIFY(QRegularExpression("^prefs\\.json\\.broken-\\d{17}$").match(aside.first()).hasMatch());
            QVERIFY(!(copy.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
        }
        // A fresh object proves that the new value is in the file and not just in memory.
        QCOMPARE(Prefs(path).getString("bv_theme"), QString("light"));
    }

    void fileIsOwnerOnly() {
        const QString path = file("secret.json");
        Prefs p(path);
        QVERIFY(p.setString("bv_token", "t"));
        const auto perms = QFile::permissions(path);
        QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther)));
        // A file left readable by an older run is tightened on the next write.
        QFile::setPermissions(path, perms | QFileDevice::ReadOther | QFileDevice::ReadGroup);
        // The value differs from the stored one, so there is a real change to write.
        QVERIFY(p.setString("bv_token", "u"));
        QVERIFY(!(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
    }

    // A plain file stands where the folder should be, so the folder cannot be created even by a
    // user whom permissions do not stop.
    void unwritableFolderReportsFailure() {
        const QString blocker = file("blocker");
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        Prefs p(blocker + "/prefs.json");
        QVERIFY(!p.setString("bv_a", "1"));
        // The failed write still leaves the value readable in this object for as long as it lives.
        QCOMPARE(p.getString("bv_a"), QString("1"));
    }
};

QTEST_GUILESS_MAIN(TestPrefs)
#include "test_prefs.moc"
