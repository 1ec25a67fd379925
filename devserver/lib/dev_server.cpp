/*
 * Runs a local HTTP server whose answers are set up by the calling program, with httplib accepting
 * connections and calling Impl::handle on pool threads. A request is converted and logged, then
 * tried against scripts, test routes, redirects, files, guards and demo routes in that order; the
 * first match answers through write(), answer() or writeFile(). The tables, the log and the counts
 * are shared between the pool and the caller under one mutex, which is released before handlers
 * run. stop() wakes sleeping answers, then shuts sockets until the listening thread has ended.
 */
#include "lib/dev_server.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#ifndef Q_OS_WIN
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace dev {

namespace {

// The most bytes read and sent in one step of a file answer; stopping, faults and speed are looked
// at between steps.
constexpr qint64 kSlice = 64 * 1024;

// httplib answers on pool threads; each keeps its own compiled patterns, so no
// QRegularExpression is ever shared between threads.
bool fullMatch(const QString& pattern, const QString& text, QStringList* captures = nullptr) {
    // Patterns are compiled anchored, so "/vip" does not match "/vip/x". An invalid pattern simply
    // matches nothing.
    thread_local QHash<QString, QRegularExpression> cache;
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache.insert(pattern, QRegularExpression(QRegularExpression::anchoredPattern(pattern)));
    const auto m = it->match(text);
    if (!m.hasMatch()) return false;
    if (captures) {
        // Changed only on a match. Group 1 lands at index 0, and a group that took no part still
        // adds an empty string, so the later indexes stay right.
        captures->clear();
        for (int i = 1; i <= it->captureCount(); ++i) captures->append(m.captured(i));
    }
    return true;
}

// Cuts the prefix off only where a path segment ends, so a longer first segment that merely begins
// like the prefix is no api path. The result is empty both for a foreign path and for the bare
// prefix; callers treat the two alike.
QString apiPathOf(const QString& path) {
    static const QString prefix = QString::fromLatin1(kApiPrefix);
    if (path.startsWith(prefix) && (path.size() == prefix.size() || path.at(prefix.size()) == u'/'))
        return path.mid(prefix.size());
    return QString();
}

// method must already be in upper case, as convert() makes it; wanted may be in either case. A GET
// entry also answers HEAD.
bool methodMatches(const QString& wanted, const QString& method) {
    if (wanted == u"*" || wanted.isEmpty()) return true;
    const QString w = wanted.toUpper();
    return w == method || (w == u"GET" && method == u"HEAD");
}

// A logged or scripted path pattern names either the api path or the full path.
bool pathMatches(const QString& pattern, const Request& req, QStringList* captures = nullptr) {
    const QString api = req.apiPath();
    if (!api.isEmpty() && fullMatch(pattern, api, captures)) return true;
    return fullMatch(pattern, req.path, captures);
}

// The plus signs go first: "a+b%2B" becomes "a b+". Decoding first would turn the escaped plus
// into a space as well.
QString formDecode(QString s) {
    s.replace(u'+', u' ');
    return QUrl::fromPercentEncoding(s.toUtf8());
}

// Keeps order and repeated names, and splits at the first equals sign: "a=1=2&b&&c=" gives a with
// "1=2", then b and c with empty values.
QList<QPair<QString, QString>> parseQuery(const QString& raw) {
    QList<QPair<QString, QString>> out;
    for (const auto& piece : raw.split(u'&', Qt::SkipEmptyParts)) {
        const int eq = piece.indexOf(u'=');
        if (eq < 0)
            out.append({formDecode(piece), QString()});
        else
            out.append({formDecode(piece.left(eq)), formDecode(piece.mid(eq + 1))});
    }
    return out;
}

QByteArray jsonBytes(const QJsonValue& v) {
    if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    // Scalars: QJsonDocument holds only containers, so strip a one-element array.
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    // The string hi is written as ["hi"], six bytes; dropping the first and the last leaves "hi"
    // with its quotes.
    return a.mid(1, a.size() - 2);
}

// raw tells what the pattern is compared with: the full path when true, the path behind the api
// prefix when false. handle() walks these tables from the back, so a later entry wins over an
// earlier one.
struct RouteEntry {
    QString method;
    QString pattern;
    bool raw = false;
    Handler handler;
};

struct ScriptEntry {
    QString method;
    QString pattern;
    Response response;
    // Answers left. A negative count never runs out, and script() refuses 0, so a stored entry is
    // good for at least one answer.
    int times = 1;
};

struct FileEntry {
    ServedFile servedFile;
    // Requests for this address so far, compared with faultHits to decide whether a fault still
    // applies.
    int hits = 0;
};

struct RedirectEntry {
    QString to;
    int status = 302;
};

// Where one body is read from, in slices.
struct BodySource {
    // One source is used, in this order of preference: generated when it is not negative, the disk
    // file when diskPath is set, else data.
    QByteArray data;
    QString diskPath;
    // Opened at the first read. It is shared because httplib keeps the reading callback in a
    // copyable std::function, and a QFile itself cannot be copied.
    std::shared_ptr<QFile> file;
    qint64 generated = -1;

    QByteArray read(qint64 pos, qint64 len) {
        if (generated >= 0) return generatedBytes(pos, len, generated);
        if (diskPath.isEmpty()) return data.mid(pos, len);
        if (!file) {
            file = std::make_shared<QFile>(diskPath);
            if (!file->open(QIODevice::ReadOnly)) return QByteArray();
        }
        // Seeking before each read makes the result depend on pos alone. An empty array stands for
        // failure, which ends the connection in writeFile().
        if (!file->seek(pos)) return QByteArray();
        return file->read(len);
    }
};

// One installer for the whole process, not one per server; while it is null, enableDemo() does
// nothing.
DevServer::DemoInstaller g_demoInstaller = nullptr;

}  // namespace

struct DevServer::Impl {
    // Guards the tables, the log, the counts and demo. It is not recursive, so no handler may be
    // called while it is held.
    mutable std::mutex mutex;
    std::condition_variable wake;  // delays and stalls end early on stop()
    std::atomic<bool> stopping{false};
    // Set by the listening thread as its last act; start() and stop() both wait on it.
    std::atomic<bool> finished{false};
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = -1;

    std::vector<RouteEntry> routes;
    std::vector<RouteEntry> demoRoutes;
    std::vector<Guard> guards;
    std::vector<ScriptEntry> scripts;
    QMap<QString, FileEntry> files;
    QMap<QString, RedirectEntry> redirects;
    QList<Request> log;
    QHash<QString, int> hits;
    std::shared_ptr<DemoState> demo;
    bool demoEnabled = false;

    // Sleeps up to ms; false when the server is stopping.
    bool pause(qint64 ms) {
        std::unique_lock lock(mutex);
        // wait_for() returns the predicate, thus true when stopping, hence the negation. The mutex
        // is released during the sleep, so other requests go on.
        return !wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
    }
    void add(std::vector<RouteEntry>& table, RouteEntry entry) {
        std::lock_guard g(mutex);
        table.push_back(std::move(entry));
    }
    void stallUntilStop() {
        // Keeps the calling pool thread busy until stop() is called; there is no time limit.
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping.load(); });
    }

    void handle(const httplib::Request& hreq, httplib::Response& hres, const httplib::ContentReader* reader);
    Request convert(const httplib::Request& hreq, const httplib::ContentReader* reader) const;
    void write(const httplib::Request& hreq, httplib::Response& hres, const Response& r);
    void writeFile(const Request& req, httplib::Response& hres, const ServedFile& servedFile, int hit);
    // A route's answer: its file when it names one, else its body.
    void answer(const Request& req, const httplib::Request& hreq, httplib::Response& hres, const Response& r);
    void shutdownConnections(int remotePort);
};

// ---- connections ----------------------------------------------------------------

// httplib gives handlers no access to their socket; find it by its address pair so a
// request can be dropped without an answer and stop() can end idle keep-alive waits.
void DevServer::Impl::shutdownConnections(int remotePort) {
#ifndef Q_OS_WIN
    // The numbers are gathered before a socket is touched, so the folder is closed again by the
    // time the sockets are examined.
    std::vector<int> fds;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* e = readdir(dir)) {
            if (e->d_name[0] >= '0' && e->d_name[0] <= '9') fds.push_back(std::atoi(e->d_name));
        }
        closedir(dir);
    } else {
        // Without /proc, try the numbers up to the limit, capped because that limit can be huge.
        const long maxFd = std::min<long>(sysconf(_SC_OPEN_MAX), 65536);
        for (int fd = 0; fd < maxFd; ++fd) fds.push_back(fd);
    }
    for (const int fd : fds) {
        sockaddr_in local{};
        socklen_t len = sizeof(local);
        // Fails for descriptors that are not sockets, which skips files and pipes.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) continue;
        // Matches the server's end of a connection. A client socket in this same process has the
        // port as its peer's, not its own, and is left alone.
        if (local.sin_family != AF_INET || ntohs(local.sin_port) != port) continue;
        sockaddr_in peer{};
        len = sizeof(peer);
        // Fails for the listening socket, which has no peer, so it stays open.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
        // A negative remotePort takes all connections of this server. The sockets are shut down
        // rather than closed, since httplib still owns the descriptors and closes them itself.
        if (remotePort >= 0 && ntohs(peer.sin_port) != remotePort) continue;
        ::shutdown(fd, SHUT_RDWR);
    }
#else
    Q_UNUSED(remotePort);
#endif
}

// ---- requests ---------------------------------------------------------------------

Request DevServer::Impl::convert(const httplib::Request& hreq, const httplib::ContentReader* reader) const {
    Request req;
    req.method = QString::fromStdString(hreq.method).toUpper();
    req.path = QString::fromStdString(hreq.path);
    const std::string& target = hreq.target;
    const auto q = target.find('?');
    if (q != std::string::npos) req.rawQuery = QString::fromStdString(target.substr(q + 1));
    req.query = parseQuery(req.rawQuery);
    for (const auto& [k, v] : hreq.headers) {
        // httplib adds these four to the headers itself; the client did not send them.
        if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
        req.headers.append({QString::fromStdString(k), QString::fromStdString(v)});
    }
    // With a reader the body has not been read yet and must be fetched here; without one httplib
    // has put what there is in hreq.body.
    if (reader) {
        // A multipart body goes into parts and leaves req.body empty. The first callback opens a
        // part, the second adds its data to the newest one, possibly in several pieces.
        if (hreq.is_multipart_form_data()) {
            (*reader)(
                [&req](const httplib::MultipartFormData& f) {
                    req.parts.append(Part{QString::fromStdString(f.name), QString::fromStdString(f.filename),
                                          QString::fromStdString(f.content_type), QByteArray()});
                    return true;
                },
                [&req](const char* data, size_t n) {
                    if (!req.parts.isEmpty()) req.parts.last().data.append(data, qsizetype(n));
                    return true;
                });
        } else {
            (*reader)([&req](const char* data, size_t n) {
                req.body.append(data, qsizetype(n));
                return true;
            });
        }
    } else {
        req.body = QByteArray::fromStdString(hreq.body);
    }
    return req;
}

void DevServer::Impl::handle(const httplib::Request& hreq, httplib::Response& hres,
                             const httplib::ContentReader* reader) {
    // We answer ranges ourselves; httplib would otherwise slice every body again.
    const_cast<httplib::Request&>(hreq).ranges.clear();

    Request req = convert(hreq, reader);
    const QString api = req.apiPath();

    std::optional<Response> scripted;
    std::vector<RouteEntry> testRoutes, lowRoutes;
    std::vector<Guard> lowGuards;
    std::optional<RedirectEntry> redirect;
    std::optional<ServedFile> file;
    int fileHit = 0;
    {
        std::lock_guard g(mutex);
        // Logged before an answer is chosen, so waitForRequests() also sees requests whose answer
        // is delayed, stalled or dropped.
        log.append(req);
        hits[req.path] += 1;
        // Scripts are used oldest first, unlike routes, so several for one path play back in the
        // order they were added.
        for (auto it = scripts.begin(); it != scripts.end(); ++it) {
            if (!methodMatches(it->method, req.method) || !pathMatches(it->pattern, req)) continue;
            scripted = it->response;
            // With times 2 the first match leaves 1 and the second removes the entry. erase()
            // makes the iterator invalid, so the response is copied before and the loop left right
            // after.
            if (it->times > 0 && --it->times == 0) scripts.erase(it);
            break;
        }
        if (!scripted) {
            // Copies, so that the handlers below run without the mutex: they may call log(),
            // route() and the like, which lock it, and the tables may change meanwhile.
            testRoutes = routes;
            if (redirects.contains(req.path)) redirect = redirects.value(req.path);
            auto f = files.find(req.path);
            if (f != files.end()) {
                // Counted under the lock, so two requests at once get different numbers. The count
                // goes up even when a test route or a redirect then gives the answer.
                fileHit = ++f->hits;
                file = f->servedFile;
            }
            lowRoutes = demoRoutes;
            lowGuards = guards;
        }
    }
    if (scripted) return write(hreq, hres, *scripted);

    // From the newest to the oldest, so a test can override a route by adding another with the
    // same pattern.
    for (auto it = testRoutes.rbegin(); it != testRoutes.rend(); ++it) {
        if (!methodMatches(it->method, req.method)) continue;
        // A successful match also fills req.captures, which the handler reads. For a pattern that
        // is not raw, an empty api path rules the entry out.
        if (it->raw ? !fullMatch(it->pattern, req.path, &req.captures)
                    : (api.isEmpty() || !fullMatch(it->pattern, api, &req.captures)))
            continue;
        return answer(req, hreq, hres, it->handler(req));
    }
    if (redirect) {
        Response r;
        r.status = redirect->status;
        r.contentType = "text/plain";
        r.headers.append({"Location", redirect->to.toUtf8()});
        return write(hreq, hres, r);
    }
    if (file) return writeFile(req, hres, *file, fileHit);

    // Guards come after test routes, redirects and files, so those answers are not subject to
    // them. They run in the order they were added, and the first to return an answer ends the
    // request.
    for (const auto& guard : lowGuards) {
        if (auto answer = guard(req)) return write(hreq, hres, *answer);
    }
    for (auto it = lowRoutes.rbegin(); it != lowRoutes.rend(); ++it) {
        if (!methodMatches(it->method, req.method)) continue;
        if (it->raw ? !fullMatch(it->pattern, req.path, &req.captures)
                    : (api.isEmpty() || !fullMatch(it->pattern, api, &req.captures)))
            continue;
        return answer(req, hreq, hres, it->handler(req));
    }
    // Also sent for paths outside the api prefix, so a client gets JSON for whatever is unknown.
    QJsonObject notFound{{"code", "rest_no_route"},
                         {"message", "No route was found matching the URL and request method."},
                         {"data", QJsonObject{{"status", 404}}}};
    write(hreq, hres, Response::json(notFound, 404));
}

void DevServer::Impl::write(const httplib::Request& hreq, httplib::Response& hres, const Response& r) {
    // The delay comes before the drop, so dropped(500) holds the client for half a second and then
    // cuts it off. A stop during the delay ends the connection without an answer.
    if (r.delayMs > 0 && !pause(r.delayMs)) {
        shutdownConnections(hreq.remote_port);
        return;
    }
    if (r.drop) {
        shutdownConnections(hreq.remote_port);
        return;
    }
    hres.status = r.status;
    // The header table allows repeated names, so two headers with one name, such as Set-Cookie,
    // both go out.
    for (const auto& [k, v] : r.headers) hres.headers.emplace(k.toStdString(), v.toStdString());
    hres.set_content(r.body.toStdString(), r.contentType.toStdString());
}

void DevServer::Impl::answer(const Request& req, const httplib::Request& hreq, httplib::Response& hres,
                             const Response& r) {
    // When a file is named, only the delay of the Response is used; status, headers and content
    // come from the ServedFile.
    if (!r.file) return write(hreq, hres, r);
    if (r.delayMs > 0 && !pause(r.delayMs)) {
        shutdownConnections(hreq.remote_port);
        return;
    }
    // Such a file has no hit counter and passes for a first hit each time: with faultHits 1 or
    // more its fault applies to every request.
    writeFile(req, hres, *r.file, 1);
}

void DevServer::Impl::writeFile(const Request& req, httplib::Response& hres, const ServedFile& servedFile,
                                int hit) {
    // A fixed status replaces the file altogether: neither tag nor range headers are sent, and the
    // faults below do not apply.
    if (servedFile.status != 0) {
        hres.status = servedFile.status;
        const QByteArray body =
            servedFile.statusBody.isEmpty()
                ? "<html><body>" + QByteArray::number(servedFile.status) + "</body></html>"
                : servedFile.statusBody;
        hres.set_content(body.toStdString(),
                         servedFile.statusBody.isEmpty() ? "text/html; charset=utf-8" : "text/plain");
        return;
    }
    BodySource source{servedFile.data, servedFile.diskPath, nullptr, servedFile.generated};
    qint64 size = servedFile.data.size();
    QByteArray tagBase;
    if (servedFile.generated >= 0) {
        size = servedFile.generated;
        // Generated content depends on the size alone, so the size is enough to identify it.
        tagBase = "generated " + QByteArray::number(size);
    } else if (!servedFile.diskPath.isEmpty()) {
        const QFileInfo fi(servedFile.diskPath);
        // Looked up at each request, so a file created or removed while the server runs is
        // noticed.
        if (!fi.isFile()) {
            hres.status = 404;
            hres.set_content("not found", "text/plain");
            return;
        }
        size = fi.size();
        // Path, size and time stand in for the content, which spares reading a large file;
        // changing the file on disk changes the tag.
        tagBase = servedFile.diskPath.toUtf8() + QByteArray::number(size) +
                  QByteArray::number(fi.lastModified().toMSecsSinceEpoch());
    } else {
        tagBase = servedFile.data;
    }
    QByteArray tag = servedFile.etagValue;
    // A tag set by the caller wins. Otherwise it is derived, so unchanged content keeps its tag
    // from one request to the next.
    if (tag.isEmpty()) tag = QCryptographicHash::hash(tagBase, QCryptographicHash::Sha1).toHex().left(16);
    QByteArray etag;
    // With neither setting etag stays empty and no ETag header is sent.
    if (servedFile.etag == ServedFile::ETag::Strong) etag = '"' + tag + '"';
    if (servedFile.etag == ServedFile::ETag::Weak) etag = "W/\"" + tag + '"';

    if (!etag.isEmpty()) hres.set_header("ETag", etag.toStdString());
    if (!servedFile.lastModified.isEmpty())
        hres.set_header("Last-Modified", servedFile.lastModified.toStdString());
    if (servedFile.ranges) hres.set_header("Accept-Ranges", "bytes");
    for (const auto& [k, v] : servedFile.headers) hres.headers.emplace(k.toStdString(), v.toStdString());

    // end is inclusive: 1000 bytes give 0 to 999, and an empty file gives end -1 and thus length
    // 0.
    qint64 start = 0, end = size - 1;
    bool partial = false;
    const QString range = req.header("Range").trimmed();
    if (servedFile.ranges && range.startsWith(u"bytes=")) {
        // When If-Range does not match, the range is ignored and the whole file goes out with 200,
        // so a client cannot join parts of two different files.
        bool sameFile = true;
        if (servedFile.ifRange && req.hasHeader("If-Range")) {
            // Weak tags never match (RFC 9110 13.1.5); a date matches Last-Modified exactly.
            const QByteArray v = req.header("If-Range").trimmed().toUtf8();
            if (v.startsWith('"'))
                sameFile = servedFile.etag == ServedFile::ETag::Strong && v == etag;
            else if (v.startsWith("W/"))
                sameFile = false;
            else
                sameFile = !servedFile.lastModified.isEmpty() && v == servedFile.lastModified;
        }
        // Only the first range of a list is served: "bytes=0-9,20-29" gives bytes 0 to 9.
        const QString first = range.mid(6).section(u',', 0, 0).trimmed();
        const int dash = first.indexOf(u'-');
        bool okA = false, okB = false;
        const qint64 a = first.left(dash).toLongLong(&okA);
        const qint64 b = first.mid(dash + 1).toLongLong(&okB);
        if (sameFile && dash >= 0) {
            if (first.left(dash).isEmpty() && okB) {  // suffix: the last b bytes
                // For 1000 bytes "-200" starts at 800. "-5000" would start below zero and is
                // raised to 0, giving the whole file as a 206.
                start = std::max<qint64>(0, size - b);
                partial = true;
            } else if (okA) {
                // Byte 1000 of a file of 1000 does not exist, so "1000-" is refused and the header
                // tells the client the true size.
                if (a >= size) {
                    hres.status = 416;
                    hres.set_header("Content-Range", "bytes */" + std::to_string(size));
                    hres.set_content("Range Not Satisfiable", "text/plain");
                    return;
                }
                start = a;
                // For 1000 bytes "100-199" sends 100 bytes, while "900-5000" keeps end at 999 and
                // also sends 100.
                if (okB && b < end) end = b;
                // A reversed range such as "500-400" counts as no range: both ends are reset and
                // the whole file is sent.
                partial = end >= start;
                if (!partial) {
                    start = 0;
                    end = size - 1;
                }
            }
        }
    }
    const qint64 length = end - start + 1;
    hres.status = partial ? 206 : 200;
    if (partial)
        hres.set_header("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" +
                                             std::to_string(size));
    if (length <= 0) {
        hres.set_content("", servedFile.contentType.toStdString());
        return;
    }

    // A negative faultHits makes each request faulty. With 2 the first two hits fail and the third
    // goes through, which lets a client's retries succeed.
    const bool faulty = servedFile.faultHits < 0 || hit <= servedFile.faultHits;
    const qint64 dropAfter = faulty ? servedFile.dropAfter : -1;
    const qint64 stallAfter = faulty ? servedFile.stallAfter : -1;
    const qint64 bps = servedFile.bytesPerSecond;
    // Shared because httplib copies the callback; the copies must go on counting from the same
    // place.
    auto sent = std::make_shared<qint64>(0);
    auto began = std::make_shared<QElapsedTimer>();
    // One slice per call; false ends the connection (a drop, a stall that ends, a read error).
    auto next = [this, source, start, length, dropAfter, stallAfter, bps, sent,
                 began](httplib::DataSink& sink) mutable -> int {
        // The results are 0 for all sent, 1 for go on and -1 for cut the connection. This test
        // comes first, so a fault placed at or beyond the length has no effect.
        if (*sent >= length) return 0;
        // With 1000 bytes and dropAfter 400, the limit below ends a slice at exactly 400 and the
        // next call stops here, so the client gets less than was announced.
        if (dropAfter >= 0 && *sent >= dropAfter) return -1;
        if (stallAfter >= 0 && *sent >= stallAfter) {
            stallUntilStop();
            return -1;
        }
        if (stopping) return -1;
        qint64 n = std::min(kSlice, length - *sent);
        if (dropAfter >= 0) n = std::min(n, dropAfter - *sent);
        if (stallAfter >= 0) n = std::min(n, stallAfter - *sent);
        if (bps > 0) {
            // A slice holds at most a twentieth of a second's worth, so the flow is even: 100000
            // bytes a second give slices of up to 5000. Below 20 a second it is still one byte,
            // since 0 would look like a failed read.
            n = std::min(n, std::max<qint64>(1, bps / 20));
            // Started with the first slice, as httplib runs this after the handler has returned.
            if (!began->isValid()) began->start();
            // Compared with the total sent, so small errors do not add up: at 100000 a second,
            // 10000 bytes should take 100 ms, and after 60 ms the pause is 40.
            const qint64 due = *sent * 1000 / bps - began->elapsed();
            if (due > 0 && !pause(due)) return -1;
        }
        const QByteArray bytes = source.read(start + *sent, n);
        if (bytes.isEmpty()) return -1;
        if (!sink.write(bytes.constData(), size_t(bytes.size()))) return -1;
        *sent += bytes.size();
        return 1;
    };
    const std::string type = servedFile.contentType.toStdString();
    if (servedFile.chunked) {
        hres.set_chunked_content_provider(type, [next](size_t, httplib::DataSink& sink) mutable {
            const int r = next(sink);
            // done() sends the closing chunk. A chunked answer has no length, so without it the
            // client could not tell the end from a broken connection.
            if (r == 0) sink.done();
            return r >= 0;
        });
    } else {
        // The length is announced and httplib stops asking once it is reached. Its offset is not
        // used, as next() keeps its own count.
        hres.set_content_provider(
            size_t(length), type,
            [next](size_t, size_t, httplib::DataSink& sink) mutable { return next(sink) > 0; });
    }
}

// ---- Request / Response ---------------------------------------------------------------

QString Request::header(const QString& name) const {
    // The first header of that name wins. A missing header and an empty one both read as empty;
    // hasHeader() tells them apart.
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return QString();
}

bool Request::hasHeader(const QString& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Names are compared with their case, and the first of several wins. def is for a missing name
// only: "?a" gives an empty value, not def.
QString Request::queryValue(const QString& name, const QString& def) const {
    for (const auto& [k, v] : query)
        if (k == name) return v;
    return def;
}

bool Request::hasQuery(const QString& name) const {
    for (const auto& q : query)
        if (q.first == name) return true;
    return false;
}

// The pointer leads into this request's own list, so it is valid only as long as the request lives
// and parts is unchanged.
const Part* Request::part(const QString& name) const {
    for (const auto& p : parts)
        if (p.name == name) return &p;
    return nullptr;
}

QString Request::apiPath() const {
    return apiPathOf(path);
}

QJsonValue Request::json() const {
    // Wrapping in an array lets QJsonDocument read scalar bodies too.
    QJsonParseError err;
    // An empty body gives "[]" and "1,2" gives two elements; neither is a single value, so the
    // size test turns both into Undefined.
    const auto doc = QJsonDocument::fromJson("[" + body + "]", &err);
    if (err.error != QJsonParseError::NoError || doc.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().at(0);
}

QString Request::formValue(const QString& name, const QString& def) const {
    if (header("Content-Type").startsWith(u"application/x-www-form-urlencoded", Qt::CaseInsensitive)) {
        for (const auto& [k, v] : parseQuery(QString::fromUtf8(body)))
            if (k == name) return v;
    }
    // Multipart fields. A part with a file name is an upload and is skipped; part() finds those.
    for (const auto& p : parts)
        if (p.name == name && p.filename.isEmpty()) return QString::fromUtf8(p.data);
    return def;
}

Response Response::json(const QJsonValue& value, int status) {
    Response r;
    r.status = status;
    r.body = jsonBytes(value);
    r.contentType = "application/json; charset=UTF-8";
    return r;
}

Response Response::error(int status, const QString& message) {
    return json(QJsonObject{{"message", message}}, status);
}

Response Response::text(const QByteArray& body, int status, const QByteArray& contentType) {
    Response r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

Response Response::dropped(int delayMs) {
    Response r;
    r.drop = true;
    r.delayMs = delayMs;
    return r;
}

Response& Response::withHeader(const QByteArray& name, const QByteArray& value) {
    // Added, not replaced, so calling this twice with one name sends both headers.
    headers.append(qMakePair(name, value));
    return *this;
}

Response Response::serve(ServedFile servedFile) {
    Response r;
    // Shared and constant, so copies of the Response, such as those kept by scripts, do not copy
    // the file entry.
    r.file = std::make_shared<const ServedFile>(std::move(servedFile));
    return r;
}

// Each byte depends only on its absolute position, so a range read on its own equals the same
// stretch of the whole. That lets a resumed download be compared without storing the file.
QByteArray generatedBytes(qint64 pos, qint64 len, qint64 size) {
    static const char head[] = {'P', 'K', 3, 4};
    // Cut at the end of the content; a pos beyond size gives an empty array.
    len = std::max<qint64>(0, std::min(len, size - pos));
    QByteArray out(len, Qt::Uninitialized);
    char* p = out.data();
    for (qint64 i = 0; i < len; ++i) {
        const qint64 at = pos + i;
        // The shifted part changes the pattern every 2048 bytes: position 2048 gives 7 where
        // position 0 of the plain formula gives 0. Without it the bytes would repeat every 256,
        // and a misplaced block could go unnoticed.
        p[i] = at < 4 ? head[at] : char((at * 131 + (at >> 11) * 7) & 0xFF);
    }
    return out;
}

Response& Response::withDelay(int ms) {
    delayMs = ms;
    return *this;
}

// ---- DevServer -------------------------------------------------------------------------

namespace {

// Gives back a bound socket that is never listened on (httplib's stop() only closes a
// running server's socket).
class HttpServer : public httplib::Server {
public:
    void closeBound() {
        // Taking the socket out leaves an invalid one behind, so it cannot be closed a second
        // time.
        const auto sock = svr_sock_.exchange(INVALID_SOCKET);
        if (sock == INVALID_SOCKET) return;
#ifdef Q_OS_WIN
        closesocket(sock);
#else
        ::close(sock);
#endif
    }
};

// The callbacks hold a bare pointer to impl, so it must outlive the server; ~DevServer() makes
// sure of that by stopping first.
std::unique_ptr<HttpServer> makeServer(DevServer::Impl* impl) {
    auto svr = std::make_unique<HttpServer>();
    // A kept-alive connection, a delay and a stall each hold one of these threads, so a small pool
    // would soon block further requests. httplib deletes the pool.
    svr->new_task_queue = [] { return new httplib::ThreadPool(24); };
    svr->set_keep_alive_max_count(1000);
    svr->set_tcp_nodelay(true);  // no delayed-ACK stalls between header and body writes
    svr->set_payload_max_length(size_t(512) * 1024 * 1024);
    // Unlike a dot, this also matches line breaks, which a decoded path may contain, so such
    // requests reach handle() too.
    const std::string any = R"([\s\S]*)";
    auto plain = [impl](const httplib::Request& q, httplib::Response& s) { impl->handle(q, s, nullptr); };
    auto withBody = [impl](const httplib::Request& q, httplib::Response& s, const httplib::ContentReader& r) {
        impl->handle(q, s, &r);
    };
    svr->Get(any, plain);
    svr->Options(any, plain);
    svr->Post(any, withBody);
    svr->Put(any, withBody);
    svr->Patch(any, withBody);
    svr->Delete(any, withBody);

    return svr;
}

}  // namespace

DevServer::DevServer() : d(std::make_unique<Impl>()) {}

DevServer::~DevServer() {
    // A std::thread destroyed while still joinable ends the program, so a running server must be
    // stopped here.
    stop();
}

int DevServer::start(int port) {
    // Starting twice keeps the running server and returns its port, even when another one is asked
    // for.
    if (d->server) return d->port;
#ifndef Q_OS_WIN
    // A client that goes away mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Reset so that a server can be started again after stop(); routes, files and log are kept
    // across that.
    d->stopping = false;
    d->finished = false;
    Impl* impl = d.get();
    auto svr = makeServer(impl);
    int bound = -1;
    if (port == 0) {
        // A port this process used before may still have kept-alive client connections
        // to the old server in some QNetworkAccessManager: take a fresh one.
        static std::mutex usedMutex;
        static std::set<int> used;
        // The set of ports belongs to the process, so servers started from several threads take
        // turns.
        std::lock_guard g(usedMutex);
        for (int attempt = 0; attempt < 50 && bound <= 0; ++attempt) {
            if (attempt > 0) {
                svr->closeBound();
                svr = makeServer(impl);
            }
            bound = svr->bind_to_any_port("127.0.0.1");
            // A port handed out before counts as a failure; the next round frees it and binds a
            // new server, up to 50 times.
            if (bound > 0 && used.count(bound)) bound = -1;
        }
        if (bound > 0) used.insert(bound);
    } else if (svr->bind_to_port("127.0.0.1", port)) {
        bound = port;
    }
    if (bound <= 0) {
        // d->server has not been set yet, so after a failure isRunning() is false and start() may
        // be called again.
        svr->closeBound();
        return -1;
    }
    // Written before the thread exists, so pool threads can read it in shutdownConnections()
    // without the lock.
    d->port = bound;
    d->server = std::move(svr);
    httplib::Server* raw = d->server.get();
    d->thread = std::thread([impl, raw] {
        raw->listen_after_bind();
        // Reached after stop() and also when listening fails, so the wait below cannot hang on a
        // server that did not start.
        impl->finished = true;
    });
    // stop() can only end a server that has begun listening.
    while (!raw->is_running() && !d->finished) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return bound;
}

void DevServer::stop() {
    if (!d->server) return;
    {
        // Without the lock, a waiter could test stopping, miss the notification sent just then and
        // sleep on.
        std::lock_guard g(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    d->server->stop();
    // Idle keep-alive connections would hold the pool's threads for seconds.
    while (!d->finished) {
        // Repeated, because a connection may become idle or be accepted after the previous round.
        d->shutdownConnections(-1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The thread uses the server through a bare pointer, so it must have ended before the server
    // is destroyed.
    d->thread.join();
    d->server.reset();
    d->port = -1;
}

bool DevServer::isRunning() const {
    // server and port are read without the lock, so these getters belong on the thread that calls
    // start() and stop().
    return d->server != nullptr;
}
int DevServer::port() const {
    return d->port;
}
QString DevServer::site() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}
QString DevServer::api(const QString& path) const {
    return site() + QLatin1String(kApiPrefix) + path;
}
QString DevServer::url(const QString& fullPath) const {
    return site() + fullPath;
}

void DevServer::route(const QString& method, const QString& pathRegex, Handler handler) {
    d->add(d->routes, {method, pathRegex, false, std::move(handler)});
}

void DevServer::routeRaw(const QString& method, const QString& fullPathRegex, Handler handler) {
    d->add(d->routes, {method, fullPathRegex, true, std::move(handler)});
}

void DevServer::clearRoutes() {
    std::lock_guard g(d->mutex);
    d->routes.clear();
}

void DevServer::script(const QString& method, const QString& pathRegex, Response response, int times) {
    if (times == 0) return;
    std::lock_guard g(d->mutex);
    d->scripts.push_back({method, pathRegex, std::move(response), times});
}

void DevServer::clearScripts() {
    std::lock_guard g(d->mutex);
    d->scripts.clear();
}

void DevServer::serveFile(const QString& urlPath, ServedFile servedFile) {
    std::lock_guard g(d->mutex);
    // An existing entry is reused, so replacing a file keeps its hit count and faults already used
    // up do not return. removeFile() first gives a fresh count.
    auto& entry = d->files[urlPath];
    entry.servedFile = std::move(servedFile);
}

void DevServer::removeFile(const QString& urlPath) {
    std::lock_guard g(d->mutex);
    d->files.remove(urlPath);
}

void DevServer::redirect(const QString& from, const QString& to, int status) {
    std::lock_guard g(d->mutex);
    d->redirects.insert(from, {to, status});
}

int DevServer::hits(const QString& path) const {
    std::lock_guard g(d->mutex);
    int n = d->hits.value(path);
    // A short path counts under both readings: "/vip" adds the requests for "/vip" itself and for
    // the same path behind the api prefix.
    if (apiPathOf(path).isEmpty()) n += d->hits.value(QLatin1String(kApiPrefix) + path);
    return n;
}

void DevServer::enableDemo() {
    {
        std::lock_guard g(d->mutex);
        if (d->demoEnabled || !g_demoInstaller) return;
        // Set under the lock so that the installer runs once, but called outside it, because
        // adding demo routes locks the same mutex.
        d->demoEnabled = true;
    }
    g_demoInstaller(*this);
}

DemoState* DevServer::demo() const {
    std::lock_guard g(d->mutex);
    // The server keeps ownership; the pointer is good until setDemoState() replaces the state or
    // the server is destroyed.
    return d->demo.get();
}

QList<Request> DevServer::log() const {
    std::lock_guard g(d->mutex);
    return d->log;
}

void DevServer::clearLog() {
    std::lock_guard g(d->mutex);
    d->log.clear();
    // The counts behind hits() start again, while the per-file counts that decide about faults go
    // on.
    d->hits.clear();
}

int DevServer::count(const QString& method, const QString& pathRegex) const {
    return int(requests(method, pathRegex).size());
}

QList<Request> DevServer::requests(const QString& method, const QString& pathRegex) const {
    // Works on a copy, so matching patterns does not hold up requests that are being logged.
    const QList<Request> all = log();
    QList<Request> out;
    for (const auto& r : all)
        if (methodMatches(method, r.method) && pathMatches(pathRegex, r)) out.append(r);
    return out;
}

std::optional<Request> DevServer::last(const QString& method, const QString& pathRegex) const {
    const auto list = requests(method, pathRegex);
    if (list.isEmpty()) return std::nullopt;
    return list.last();
}

bool DevServer::waitForRequests(const QString& method, const QString& pathRegex, int n, int timeoutMs) const {
    QElapsedTimer timer;
    timer.start();
    // Counts from the last clearLog(), so earlier requests are included. As this is tested before
    // the time, a timeout of 0 still succeeds when enough are there.
    while (count(method, pathRegex) < n) {
        if (timer.elapsed() >= timeoutMs) return false;
        if (QCoreApplication::instance()) {
            // Running events for 5 ms lets a network client living in this thread send its
            // request; plain sleeping would block it until the timeout.
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return true;
}

std::optional<Request> DevServer::waitForRequest(const QString& method, const QString& pathRegex,
                                                 int timeoutMs) const {
    if (!waitForRequests(method, pathRegex, 1, timeoutMs)) return std::nullopt;
    // The oldest match in the log, which may have arrived before the call.
    return requests(method, pathRegex).first();
}

void DevServer::demoRoute(const QString& method, const QString& pathRegex, Handler handler) {
    d->add(d->demoRoutes, {method, pathRegex, false, std::move(handler)});
}

void DevServer::demoRouteRaw(const QString& method, const QString& fullPathRegex, Handler handler) {
    d->add(d->demoRoutes, {method, fullPathRegex, true, std::move(handler)});
}

void DevServer::demoGuard(Guard guard) {
    std::lock_guard g(d->mutex);
    d->guards.push_back(std::move(guard));
}

void DevServer::setDemoState(std::shared_ptr<DemoState> state) {
    std::lock_guard g(d->mutex);
    d->demo = std::move(state);
}

void DevServer::setDemoInstaller(DemoInstaller installer) {
    g_demoInstaller = installer;
}

}  // namespace dev
