// Pictures of the demo backend: POST "/upload" takes one picture of a signed-in user as the
// multipart field "file" (at most 1 MiB, a JPEG, PNG, GIF, WebP, BMP or AVIF by its bytes),
// keeps it in the server's data folder under a name of its own and answers its address;
// GET "/uploads/<name>" serves it back.
#include "demo/demo.h"
#include "demo/topics.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace {

using dev::DemoState;
using dev::Request;
using dev::Response;

constexpr qint64 kMaxBytes = 1048576;

// The data folder lives as long as the server's state.
struct Uploads {
    std::unique_ptr<QTemporaryDir> folder;
    int next = 1;
};

struct Kind {
    const char* ext;
    const char* type;
};

// The picture kind the first bytes name; none for anything else.
std::optional<Kind> kindOf(const QByteArray& data) {
    if (data.startsWith("\x89PNG\r\n\x1a\n")) return Kind{"png", "image/png"};
    if (data.startsWith("\xff\xd8\xff")) return Kind{"jpg", "image/jpeg"};
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a")) return Kind{"gif", "image/gif"};
    if (data.startsWith("RIFF") && data.mid(8, 4) == "WEBP") return Kind{"webp", "image/webp"};
    if (data.startsWith("BM")) return Kind{"bmp", "image/bmp"};
    if (data.mid(4, 8) == "ftypavif") return Kind{"avif", "image/avif"};
    return std::nullopt;
}

QByteArray typeOfName(const QString& name) {
    const QString ext = name.section(QLatin1Char('.'), -1);
    for (const Kind& k : {Kind{"png", "image/png"}, Kind{"jpg", "image/jpeg"}, Kind{"gif", "image/gif"},
                          Kind{"webp", "image/webp"}, Kind{"bmp", "image/bmp"}, Kind{"avif", "image/avif"}})
        if (ext == QLatin1String(k.ext)) return k.type;
    return "application/octet-stream";
}

Response upload(DemoState& st, const Request& r) {
    const auto me = st.requireUser(r);
    if (!me) return me.denial;
    const dev::Part* file = r.part(QStringLiteral("file"));
    if (!file || file->data.isEmpty()) return Response::error(400, QStringLiteral("没有收到图片"));
    if (file->data.size() > kMaxBytes) return Response::error(413, QStringLiteral("图片不能超过 1MB"));
    const std::optional<Kind> kind = kindOf(file->data);
    if (!kind) return Response::error(415, QStringLiteral("只支持 JPG、PNG、GIF、WebP、BMP、AVIF 图片"));
    std::lock_guard g(st.mutex());
    Uploads& up = *st.area<Uploads>(QStringLiteral("uploads"));
    if (!up.folder)
        up.folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/brivane-devserver-XXXXXX");
    if (!up.folder->isValid()) return Response::error(500, QStringLiteral("图片保存失败，请稍后再试"));
    // The sender's file name never reaches the disk.
    const QString name = QStringLiteral("%1-%2.%3").arg(me->id).arg(up.next++).arg(QLatin1String(kind->ext));
    QFile out(up.folder->filePath(name));
    if (!out.open(QIODevice::WriteOnly) || out.write(file->data) != file->data.size())
        return Response::error(500, QStringLiteral("图片保存失败，请稍后再试"));
    return Response::json(dev::withSite(QJsonObject{{"url", "{site}/uploads/" + name}}, r)).withDelay(300);
}

Response served(DemoState& st, const Request& r) {
    const QString name = r.captures.value(0);
    std::lock_guard g(st.mutex());
    Uploads& up = *st.area<Uploads>(QStringLiteral("uploads"));
    if (!up.folder || !QFile::exists(up.folder->filePath(name))) return Response::text("Not Found", 404);
    dev::ServedFile f;
    f.diskPath = up.folder->filePath(name);
    f.contentType = typeOfName(name);
    return Response::serve(std::move(f));
}

const dev::DemoArea area("uploads", [](dev::DevServer& server, DemoState& st) {
    DemoState* s = &st;
    server.demoRoute("POST", "/upload", [s](const Request& r) { return upload(*s, r); });
    // Names are the server's own: digits, a dash and a picture suffix.
    server.demoRouteRaw("GET", "/uploads/([0-9]+-[0-9]+\\.(png|jpg|gif|webp|bmp|avif))",
                        [s](const Request& r) { return served(*s, r); });
});

}  // namespace
