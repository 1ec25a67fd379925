// Update offer of the demo backend: GET "/config" with the newest build, its notes, the
// minimum version, the package address and its SHA-256 (beside the store's public
// switches), and the package itself.
#include "demo/update.h"

#include "demo/admin_settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace dev {

// Offers an update and serves the ZIP behind it, both from one UpdateDemo kept in the server's
// state. The config handler picks the address and digest to announce, and the package handler
// sends the bytes. Whichever of them first needs the demo ZIP has it built and keeps it in the
// state, so the announced digest matches the bytes sent later. Both hold the state's mutex while
// they use the reference updateOf returns.
UpdateDemo& updateOf(DemoState& state) {
    return *state.area<UpdateDemo>(QStringLiteral("update"));
}

namespace {

// In milliseconds; a zip run that takes longer counts as failed.
constexpr int kZipWaitMs = 20000;

// The message is one single-quoted shell string over several lines, so neither its text nor the
// version may hold a single quote. Only %1 is replaced; the %s stays for printf.
QByteArray demoProgram(const QString& version) {
    return QStringLiteral(
               "#!/bin/sh\n"
               "# The program of the demo backend's update package.\n"
               "msg='Brivane开源集 演示更新 %1 已安装。\n"
               "\n"
               "这是演示后台的更新包，只含这个小程序。\n"
               "它装进了 scripts/run 的演示副本，开发版本身未被替换；\n"
               "重新运行 scripts/run 即恢复。'\n"
               "if command -v zenity >/dev/null 2>&1; then\n"
               "    zenity --info --no-markup --title='Brivane开源集' --text=\"$msg\"\n"
               "else\n"
               "    printf '%s\\n' \"$msg\"\n"
               "fi\n")
        .arg(version)
        .toUtf8();
}

// A short write counts as failure. The file is closed before its mode is set, so the data is
// flushed by then.
bool writeFile(const QString& path, const QByteArray& data, QFile::Permissions permissions) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return false;
    f.close();
    return f.setPermissions(permissions);
}

Response config(DemoState& state, const Request& req) {
    std::lock_guard g(state.mutex());
    UpdateDemo& u = updateOf(state);
    // Address and digest are chosen by the same test, so an installer is never announced with the
    // ZIP's digest.
    QString url = u.installerUrl.isEmpty() ? u.url : u.installerUrl;
    QString digest = u.installerUrl.isEmpty() ? u.sha256 : u.installerSha256;
    // Reached only when neither address is set; an empty latest version leaves the address empty
    // too.
    if (url.isEmpty() && !u.latest.isEmpty()) {
        if (u.package.isEmpty()) u.package = makeDemoUpdatePackage(u.latest);
        url = QStringLiteral("http://%1/files/update/Brivane-%2.zip").arg(req.header("Host"), u.latest);
        // A digest set by hand wins; if the build failed, the digest stays empty.
        if (digest.isEmpty() && !u.package.isEmpty())
            digest =
                QString::fromLatin1(QCryptographicHash::hash(u.package, QCryptographicHash::Sha256).toHex());
    }
    // The public switches go in first, so the update keys below replace any of the same name.
    QJsonObject answer = publicConfig(state);
    answer.insert("latest_windows_version", u.latest);
    answer.insert("windows_download_url", url);
    answer.insert("windows_min_version", u.minimum);
    answer.insert("windows_notes", u.notes);
    answer.insert("windows_sha256", digest);
    return Response::json(answer);
}

Response package(DemoState& state, const Request& req) {
    std::lock_guard g(state.mutex());
    UpdateDemo& u = updateOf(state);
    // Only the current version exists here: with latest at 2.3.0, a request for 2.2.0 gets 404.
    if (req.captures.value(0) != u.latest) return Response::text("not found", 404);
    if (u.package.isEmpty()) u.package = makeDemoUpdatePackage(u.latest);
    // A failed build leaves the package empty, so the next request tries again.
    if (u.package.isEmpty()) return Response::text("demo package unavailable", 503);
    return Response::text(u.package, 200, "application/zip")
        .withHeader("Content-Disposition", "attachment; filename=\"Brivane-" + u.latest.toUtf8() + ".zip\"");
}

const DemoArea area("update", [](DevServer& server, DemoState& st) {
    // The handlers run after this function returns, so they hold a pointer to the state, which
    // must outlive them.
    DemoState* s = &st;
    server.demoRoute("GET", "/config", [s](const Request& r) { return config(*s, r); });
    server.demoRouteRaw("GET", "/files/update/Brivane-([0-9A-Za-z._-]+)\\.zip",
                        [s](const Request& r) { return package(*s, r); });
});

}  // namespace

QByteArray makeDemoUpdatePackage(const QString& version) {
    // The folder is deleted on return, so the finished ZIP is read into memory first.
    QTemporaryDir dir;
    if (!dir.isValid()) return {};
    const QString top = QStringLiteral("Brivane-") + version;
    if (!QDir(dir.path()).mkpath(top)) return {};
    const QFile::Permissions file =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    // Mode 0755 against 0644 for the README; zip records the modes, so the unpacked program can be
    // run.
    const QFile::Permissions program = file | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    if (!writeFile(dir.filePath(top + QStringLiteral("/brivane")), demoProgram(version), program)) return {};
    const QByteArray readme = QStringLiteral(
                                  "Brivane开源集 %1（演示更新包）\n\n"
                                  "- 下载管理：断点续传后自动校验文件\n"
                                  "- 更新包改用 SHA-256 校验\n")
                                  .arg(version)
                                  .toUtf8();
    if (!writeFile(dir.filePath(top + QStringLiteral("/README.txt")), readme, file)) return {};

    QProcess zip;
    // Relative to this folder, the entries start with "Brivane-<version>/" and not with the
    // temporary path. The archive lands beside that folder, so it does not pack itself.
    zip.setWorkingDirectory(dir.path());
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-X"),
                                      QStringLiteral("package.zip"), top});
    // Covers a missing zip tool, a timeout, a crash and an error exit; each gives an empty result.
    if (!zip.waitForFinished(kZipWaitMs) || zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0)
        return {};
    QFile out(dir.filePath(QStringLiteral("package.zip")));
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

}  // namespace dev
