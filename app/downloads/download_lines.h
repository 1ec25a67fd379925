#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// Where GitHub is reached: its web origin (repository pages, release files) and the origin
// of its REST API. A loopback stand-in replaces both in the demo and in tests.
struct GithubHosts {
    QUrl web = QUrl(QStringLiteral("https://github.com"));
    QUrl api = QUrl(QStringLiteral("https://api.github.com"));
    // Where repositories' raw files are read (shipped icon addresses).
    QUrl raw = QUrl(QStringLiteral("https://raw.githubusercontent.com"));

    // Lower-case host of the web origin.
    QString webHost() const;
    // The host, with its port when it has one: what the user would type.
    QString webAuthority() const;
    // The web origin followed by `path` ("/owner/repo").
    QString webAddress(const QString& path) const;
    QString apiAddress(const QString& path) const;
    QString rawAddress(const QString& path) const;
    // The host is GitHub's web host or one of its subdomains.
    bool isWebHost(const QString& host) const;
};

// What the accelerator works with: the GitHub origins and the built-in download lines
// (LineRecord maps without their test address).
struct AcceleratorSetup {
    GithubHosts github;
    QList<QJsonObject> builtInLines;

    // The mirror services this program ships with, in their fixed order.
    static QList<QJsonObject> shippedLines();
    // The shipped setup, unless BRIVSTORE_GITHUB names a GitHub stand-in (web at its root,
    // the API below "/api", raw files below "/raw") or BRIVSTORE_MIRRORS a prefix that every built-in line's
    // address is sent to (prefix/host/{url}); both for development runs.
    static AcceleratorSetup fromEnvironment();
};

// The built-in lines as fresh maps, each with its test address: its template filled with
// GitHub's address of a fixed public archive.
QList<QJsonObject> builtInLines(const AcceleratorSetup& setup);

// The host a line is told apart by: its "host", else the host of its test address;
// lower-case, "" when it has none.
QString lineHost(const QJsonObject& line);

// The backend's lines followed by the built-in ones, keeping the first line of every host.
QList<QJsonObject> mergeLines(const QJsonArray& backendLines, const QList<QJsonObject>& builtIns);

// The lines of a "/accelerator/lines" answer merged with the built-in ones; none when the
// answer is not a map or its "lines" is not a list.
std::optional<QList<QJsonObject>> linesFromAnswer(const QJsonValue& answer,
                                                  const QList<QJsonObject>& builtIns);

// The result of one line test. `ms` -1 marks a test in progress.
struct LineSpeed {
    bool ok = false;
    qint64 ms = -1;
    double kbps = 0;

    static LineSpeed testing() { return {}; }
    static LineSpeed failed(qint64 ms) { return {false, ms, 0}; }
    // `bytes` received in `ms` (clamped to 1 … 999999); not ok when nothing arrived.
    static LineSpeed measured(qint64 bytes, qint64 ms);

    QString label() const;
};

using LineResults = QHash<QString, LineSpeed>;

// Items (lines or sources) ordered by the results under their "key": tested ok first,
// faster first; the rest keep their relative order.
QList<QJsonObject> sortByResults(QList<QJsonObject> items, const LineResults& results);

// The asset's "sources" ordered by the results of their lines.
QList<QJsonObject> sortedSources(const QJsonObject& asset, const LineResults& results);

// The lines in consecutive batches of `size` (the last may be smaller).
QList<QList<QJsonObject>> lineBatches(const QList<QJsonObject>& lines, int size);

// The accelerator's own HTTP client: no backend headers, short waits, a few redirects.
// It measures lines and asks GitHub's API.
class LineClient : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds connectTimeout{5000};
        std::chrono::milliseconds receiveTimeout{8000};
        // No single request runs longer than this, however slowly data trickle in.
        std::chrono::milliseconds deadline{20000};
    };
    static constexpr int kMaxRedirects = 4;
    static constexpr qint64 kTestBytes = 65536;

    explicit LineClient(QObject* parent = nullptr);
    LineClient(Timing timing, QObject* parent = nullptr);
    // Ends the requests still running; their callers get a failure.
    ~LineClient() override;

    // Fetches up to 64 KiB of the line's test address; never fails.
    QCoro::Task<LineSpeed> test(QJsonObject line);
    // GET of a JSON map (an empty body reads as an empty map); throws on any failure.
    QCoro::Task<QJsonObject> getObject(QString url);

private:
    // Remembers a request, so that closing the client ends it.
    void track(QNetworkReply* reply);

    Timing _timing;
    QNetworkAccessManager* _manager;
    QList<QPointer<QNetworkReply>> _running;
    bool _closing = false;
};
