/*
 * Tests how a finished download is judged and how a failure is put into words. For
 * validateDownloadedFile, each row writes a fixture file, and check reduces the outcome to one
 * string. For downloadError, exceptions are built directly, with no file or network involved.
 * Refused content and failed system calls both arrive as FileSystemError; a system code or a path
 * marks the latter.
 */
#include "downloads/download_validation.h"

#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

class TestDownloadValidation : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Gives each row a new file name. QTest uses one object for all rows, so the count carries on
    // between them.
    int _files = 0;

    // The QFile closes on return, so the bytes are flushed before the validator opens the path.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = _dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write fixture");
        f.write(bytes);
        return path;
    }

    static QString check(const QString& path, const QString& type, const QString& name, qint64 expected) {
        try {
            validateDownloadedFile(path, type, name, expected);
            return QStringLiteral("ok");
        } catch (const FileSystemError& e) {
            // A refusal carries neither code nor path, and its message is what the rows compare.
            // Other exception types are not caught here and fail the test.
            if (e.systemCode || !e.path.isEmpty()) return QStringLiteral("system error");
            return e.message;
        }
    }

private Q_SLOTS:
    void validation_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<QString>("result");

        // Long enough to clear the 32-byte minimum, so rows about other rules do not fail on size.
        const QByteArray kb(1000, 'x');
        // The minimum applies even when the size is the expected one: 20 of 20 bytes is still
        // refused as empty.
        QTest::newRow("20 bytes, expected 20") << QByteArray(20, 'x') << ""
                                               << "a.bin" << qint64(20) << "下载文件为空";
        QTest::newRow("31 bytes") << QByteArray(31, 'x') << ""
                                  << "a.bin" << qint64(0) << "下载文件为空";
        QTest::newRow("32 bytes") << QByteArray(32, 'x') << ""
                                  << "a.bin" << qint64(0) << "ok";
        // An expected size of 0 means unknown and switches the length comparison off.
        QTest::newRow("1000, no expected size") << kb << ""
                                                << "a.bin" << qint64(0) << "ok";
        // The sizes must be equal, so a file one byte too long is refused like a short one.
        QTest::newRow("1000, expected 999") << kb << ""
                                            << "a.bin" << qint64(999) << "下载文件不完整";
        QTest::newRow("1000, expected 1000") << kb << ""
                                             << "a.bin" << qint64(1000) << "ok";
        // Leading white space, here including the bytes A0 and 85, is skipped before the tag is
        // compared without regard to case.
        QTest::newRow("doctype after white space")
            << QByteArray("\n  \t\r\xA0\x85<!DOCTYPE HTML><html>") + kb << ""
            << "a.exe" << qint64(0) << "线路返回的不是安装文件";
        QTest::newRow("html tag") << QByteArray("<HTML><body>") + kb << ""
                                  << "a.exe" << qint64(0) << "线路返回的不是安装文件";
        QTest::newRow("json error") << QByteArray("{\"error\": \"nope\"}") + kb << ""
                                    << "a.exe" << qint64(0) << "线路返回的不是安装文件";
        QTest::newRow("json message") << QByteArray("{\"message\":1}") + kb << ""
                                      << "a.exe" << qint64(0) << "线路返回的不是安装文件";
        // The JSON check looks for the key directly after the brace; one space is enough to let
        // the content through.
        QTest::newRow("json with space is a file") << QByteArray("{ \"error\": 1}") + kb << ""
                                                   << "a.exe" << qint64(0) << "ok";
        // The content type alone is enough to refuse a file. Its case and the parameters after the
        // semicolon do not matter.
        QTest::newRow("Text/HTML content type") << kb << "Text/HTML; charset=utf-8"
                                                << "a.exe" << qint64(0) << "线路返回的不是安装文件";
        QTest::newRow("json content type") << kb << "application/json"
                                           << "a.exe" << qint64(0) << "线路返回的不是安装文件";
        QTest::newRow("xml declaration") << QByteArray("<?xml version=\"1.0\"?>") + kb << "text/xml"
                                         << "a.xml" << qint64(0) << "ok";
        // Only the start of the file is searched, and 600 spaces push the tag beyond it.
        QTest::newRow("html beyond 512 bytes") << QByteArray(600, ' ') + "<html>" + kb << ""
                                               << "a.exe" << qint64(0) << "ok";
        QTest::newRow("apk zip header") << QByteArray("PK\x03\x04") + QByteArray(96, 'x') << ""
                                        << "app.APK" << qint64(0) << "ok";
        QTest::newRow("apk empty zip") << QByteArray("PK\x05\x06") + QByteArray(96, 'x') << ""
                                       << "app.apk" << qint64(0) << "ok";
        QTest::newRow("apk bad header") << QByteArray("PK\x01\x02") + QByteArray(96, 'x') << ""
                                        << "app.apk" << qint64(0) << "APK 文件无效";
        // The same bytes fail as app.apk: the header is checked only for names ending in .apk, in
        // either case.
        QTest::newRow("zip any content") << QByteArray("PK\x01\x02") + QByteArray(96, 'x') << ""
                                         << "app.zip" << qint64(0) << "ok";
    }

    void validation() {
        QFETCH(QByteArray, content);
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(qint64, expected);
        QFETCH(QString, result);
        // The file on disk is just a number, so the rules that depend on a name must use the name
        // argument, not the path.
        const QString path = write(QString::number(++_files), content);
        QCOMPARE(check(path, type, name, expected), result);
    }

    void missingFileIsASystemError() {
        QCOMPARE(check(_dir.filePath("absent"), {}, "a.bin", 0), QStringLiteral("system error"));
    }

    void errorText_data() {
        QTest::addColumn<int>("kind");  // 0 fs, 1 message, 2 http, 3 other
        QTest::addColumn<int>("code");  // system code or status; -1 = none
        QTest::addColumn<QString>("text");

        // The POSIX and Windows codes for a full disk are both recognised, whichever platform runs
        // the test.
        QTest::newRow("disk full posix") << 0 << 28 << "存储空间不足，请清理后重试";
        QTest::newRow("disk full windows") << 0 << 112 << "存储空间不足，请清理后重试";
        QTest::newRow("access denied") << 0 << 13 << "无法写入文件，请检查下载目录或存储权限";
        QTest::newRow("validation") << 0 << -1 << "下载文件为空";
        QTest::newRow("message") << 1 << -1 << "续传位置异常，请重试";
        QTest::newRow("403") << 2 << 403 << "链接失效或无访问权限，请更换来源";
        QTest::newRow("404") << 2 << 404 << "链接失效或无访问权限，请更换来源";
        QTest::newRow("410") << 2 << 410 << "链接失效或无访问权限，请更换来源";
        // Kept apart from the other statuses because it means the requested range cannot be
        // served, so the advice is to start afresh.
        QTest::newRow("416") << 2 << 416 << "服务器无法续传，请重试以重新下载";
        QTest::newRow("no response") << 2 << -1 << "网络连接中断或超时，请检查网络后重试";
        // A status without a text of its own is inserted into the general message.
        QTest::newRow("502") << 2 << 502 << "下载服务器返回 502，请更换线路";
        QTest::newRow("other") << 3 << -1 << "下载失败，请更换线路后重试";
    }

    void errorText() {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(QString, text);
        const std::optional<int> c = code < 0 ? std::nullopt : std::optional<int>(code);
        std::exception_ptr e;
        switch (kind) {
            case 0:
                // With a code, the message "x" and the path must not appear in the result. Without
                // one, the exception looks like a validation failure, whose message passes through
                // unchanged.
                e = std::make_exception_ptr(FileSystemError(c ? "x" : text, c ? "/x" : "", c));
                break;
            case 1:
                e = std::make_exception_ptr(MessageError(text));
                break;
            case 2:
                e = std::make_exception_ptr(HttpError(c));
                break;
            default:
                // The text "boom" must not reach the result; unknown exceptions get a general
                // message.
                e = std::make_exception_ptr(std::runtime_error("boom"));
        }
        QCOMPARE(downloadError(e), text);
    }
};

QTEST_GUILESS_MAIN(TestDownloadValidation)
#include "test_download_validation.moc"
