#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A loopback stand-in for the store's backend: cpp-httplib on 127.0.0.1 in its own
// threads. Tests drive it from the Qt thread; nothing here ever blocks that thread
// except the explicit wait helpers, which keep spinning the Qt event loop.
namespace dev {

class DemoState;

// The prefix of every backend endpoint.
inline constexpr const char* kApiPrefix = "/wp-json/brivstore/v1";

struct Part {
    QString name;
    QString filename;
    QString contentType;
    QByteArray data;
};

struct Request {
    QString method;                        // upper case
    QString path;                          // full path, percent-decoded, without the query
    QList<QPair<QString, QString>> query;  // decoded, in the order sent
    QString rawQuery;                      // as sent, without the "?"
    QList<QPair<QString, QString>> headers;
    QByteArray body;
    QList<Part> parts;     // multipart/form-data, in the order sent
    QStringList captures;  // the matched route's capture groups (1..n)

    // Case-insensitive; the first one sent.
    QString header(const QString& name) const;
    bool hasHeader(const QString& name) const;
    // The first value of a query parameter.
    QString queryValue(const QString& name, const QString& def = QString()) const;
    bool hasQuery(const QString& name) const;
    // A multipart part by name, or nullptr.
    const Part* part(const QString& name) const;
    // The path below kApiPrefix ("/me"), or an empty text for other paths.
    QString apiPath() const;
    // The body parsed as JSON; Undefined when it is not JSON.
    QJsonValue json() const;
    // Form fields of an application/x-www-form-urlencoded body, or of the multipart
    // parts without a file name.
    QString formValue(const QString& name, const QString& def = QString()) const;
};

struct ServedFile;

struct Response {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;                         // wait before answering (ends early on stop())
    bool drop = false;                       // close the connection without any answer (after delayMs)
    std::shared_ptr<const ServedFile> file;  // answer with this file, as serveFile would

    static Response json(const QJsonValue& value, int status = 200);
    // {"message": message}
    static Response error(int status, const QString& message);
    static Response text(const QByteArray& body, int status = 200,
                         const QByteArray& contentType = "text/plain; charset=utf-8");
    static Response dropped(int delayMs = 0);
    // A route's answer that serves a file (ranges, tags, throttling) chosen per request.
    static Response serve(ServedFile servedFile);

    Response& withHeader(const QByteArray& name, const QByteArray& value);
    Response& withDelay(int ms);
};

using Handler = std::function<Response(const Request&)>;

// How serveFile answers a path.
struct ServedFile {
    enum class ETag { None, Strong, Weak };

    QByteArray data;        // the content, or
    QString diskPath;       // a file on disk, streamed in bounded slices (takes precedence)
    qint64 generated = -1;  // or a body of this many bytes made on the fly (see generatedBytes)
    QByteArray contentType = "application/octet-stream";
    ETag etag = ETag::Strong;
    QByteArray etagValue;  // without quotes; empty = derived from the content
    QByteArray lastModified = "Wed, 01 Jul 2026 08:00:00 GMT";  // empty = none
    bool ranges = true;         // honour Range (and send Accept-Ranges: bytes)
    bool ifRange = true;        // honour If-Range: a mismatch answers 200 with the full body
    int status = 0;             // a fixed answer instead of the file (403, 404, 410, 502, ...)
    QByteArray statusBody;      // its body (text/plain)
    qint64 dropAfter = -1;      // close the connection after this many body bytes
    qint64 stallAfter = -1;     // stop sending after this many body bytes until stop()
    int faultHits = -1;         // dropAfter/stallAfter apply to the first N hits only (-1: all)
    qint64 bytesPerSecond = 0;  // throttle (0: as fast as possible)
    bool chunked = false;       // no Content-Length: chunked transfer
    QList<QPair<QByteArray, QByteArray>> headers;  // extra headers (Content-Disposition, ...)

    ServedFile& withHeader(const QByteArray& name, const QByteArray& value) {
        headers.append(qMakePair(name, value));
        return *this;
    }
};

// The content of a generated body: "PK" and a ZIP local-header mark, then a fixed byte
// pattern, so large demo files need no memory or disk and still pass as archives.
QByteArray generatedBytes(qint64 pos, qint64 len, qint64 size);

class DevServer {
public:
    DevServer();
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Listens on 127.0.0.1 (port 0: a free one). Returns the port, or -1 on failure.
    int start(int port = 0);
    // Ends every open connection (stalled ones included) and joins the threads.
    void stop();
    bool isRunning() const;
    int port() const;
    QString site() const;                        // "http://127.0.0.1:<port>"
    QString api(const QString& path) const;      // site() + kApiPrefix + path
    QString url(const QString& fullPath) const;  // site() + fullPath

    // Per-test routes; pathRegex must match the whole path below kApiPrefix (route) or
    // the whole path (routeRaw). method "*" matches any. The latest added wins; all of
    // them win over the demo routes.
    void route(const QString& method, const QString& pathRegex, Handler handler);
    void routeRaw(const QString& method, const QString& fullPathRegex, Handler handler);
    void clearRoutes();

    // Scripted answers, consumed in order before any route. pathRegex matches the api
    // path or the full path. times < 0: every time. Note that QNetworkAccessManager resends
    // a request (up to twice) when the connection closes before any answer: script a
    // drop that the client must see with times 3 or -1.
    void script(const QString& method, const QString& pathRegex, Response response, int times = 1);
    void clearScripts();

    // Files under a full path ("/files/app.zip"), and redirects (to: a path or an address).
    void serveFile(const QString& urlPath, ServedFile servedFile);
    void removeFile(const QString& urlPath);
    void redirect(const QString& from, const QString& to, int status = 302);
    // Requests to exactly this path (full or api path), any method.
    int hits(const QString& path) const;

    // Mounts the stateful demo data (routes of every linked demo area).
    void enableDemo();
    DemoState* demo() const;  // nullptr until enableDemo()

    // The request log, oldest first. pathRegex matches the api path or the full path.
    QList<Request> log() const;
    void clearLog();
    int count(const QString& method, const QString& pathRegex) const;
    QList<Request> requests(const QString& method, const QString& pathRegex) const;
    std::optional<Request> last(const QString& method, const QString& pathRegex) const;
    // Waits (spinning the Qt event loop) until at least n matching requests are logged.
    bool waitForRequests(const QString& method, const QString& pathRegex, int n = 1,
                         int timeoutMs = 5000) const;
    std::optional<Request> waitForRequest(const QString& method, const QString& pathRegex,
                                          int timeoutMs = 5000) const;

    // For demo areas (devserver/demo): routes below the per-test ones.
    void demoRoute(const QString& method, const QString& pathRegex, Handler handler);
    void demoRouteRaw(const QString& method, const QString& fullPathRegex, Handler handler);
    // Runs before the demo routes; an answer ends the request there (rights checks).
    using Guard = std::function<std::optional<Response>(const Request&)>;
    void demoGuard(Guard guard);
    void setDemoState(std::shared_ptr<DemoState> state);
    using DemoInstaller = void (*)(DevServer&);
    static void setDemoInstaller(DemoInstaller installer);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

}  // namespace dev
