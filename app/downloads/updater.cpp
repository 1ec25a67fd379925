/*
 * Decides whether a newer build is offered and, if so, hands the offer to the screen's sheet. A
 * check reads the installed version, fetches the backend's configuration and puts the offer
 * through a row of tests, any of which can end it before the sheet opens. One record for the whole
 * process is shared: its busy flag keeps checks from overlapping, its shown flag holds back later
 * automatic checks, and the installed version stays there once read.
 */
#include "downloads/updater.h"

#include "core/api.h"
#include "core/json.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "downloads/download_packages.h"
#include "downloads/update_package.h"
#include "platform/host_context.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <climits>

namespace {

struct UpdaterState {
    bool busy = false;
    bool shown = false;
    QString version;
    std::function<QString()> source;
};

UpdaterState& state() {
    static UpdaterState s;
    return s;
}

// Takes up to four numbers; a missing or unreadable part counts as 0. "1.2.3+45" gives 1, 2, 3,
// 45, while "1.2-beta" gives 1, 2, 0, 0 and so compares equal to "1.2".
std::array<qint64, 4> versionParts(const QString& v) {
    static const QRegularExpression separators(QStringLiteral("[.+-]"));
    std::array<qint64, 4> out{};
    const QStringList parts = v.split(separators);
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const qint64 n = parts[i].toLongLong(&ok, 10);
        out[i] = ok && n >= 0 ? n : 0;
    }
    return out;
}

}  // namespace

QCoro::Task<QString> Updater::version() {
    UpdaterState& s = state();
    if (s.version.isEmpty()) {
        const QString product = s.source ? s.source() : HostContext::productVersion();
        s.version = product.section(QLatin1Char('+'), 0, 0);
    }
    // A copy: QCoro moves from an lvalue given to co_return.
    co_return QString(s.version);
}

int Updater::cmp(const QString& a, const QString& b) {
    const auto x = versionParts(a);
    const auto y = versionParts(b);
    // The parts are not negative, so the subtraction cannot overflow; the clamp keeps a difference
    // beyond int, such as 5000000000, from changing its sign when narrowed.
    for (int i = 0; i < 4; ++i)
        if (x[i] != y[i]) return int(std::clamp<qint64>(x[i] - y[i], INT_MIN, INT_MAX));
    return 0;
}

bool Updater::acceptableVersion(const QString& version) {
    // The first character must be a letter or digit, which rules out ".." and "-x". There is no
    // plus in the set, so "1.2.3+4" fails as an offered version.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Za-z][0-9A-Za-z._-]{0,63}")));
    return pattern.match(version).hasMatch();
}

bool Updater::busy() {
    return state().busy;
}

bool Updater::shown() {
    return state().shown;
}

void Updater::resetForTests(std::function<QString()> source) {
    UpdaterState fresh;
    fresh.source = std::move(source);
    state() = std::move(fresh);
}

QCoro::Task<> Updater::check(UpdateScreen screen, bool manual) {
    UpdaterState& s = state();
    // Nothing is awaited between this test and setting the flag, so a second call on the same
    // thread finds it set.
    if (s.busy) co_return;
    if (!manual && s.shown) co_return;
    s.busy = true;
    // Runs on every way out, early co_return and exceptions included; a flag left set would block
    // all later checks.
    const auto clear = qScopeGuard([] { state().busy = false; });

    // Asked afresh at each use, since the screen may close while the check is waiting.
    const auto visible = [&screen] { return screen.shown && screen.shown(); };
    const auto say = [&](const QString& text) {
        if (manual && visible() && screen.toast) screen.toast(text);
    };
    try {
        Prefs& prefs = Api::I().prefs();
        const bool quiet = !manual && !prefs.getBool(QString(prefkeys::notifyUpdate), true);
        // Awaited apart.
        QCoro::Task<QString> reading = version();
        const QString current = co_await std::move(reading);
        // Without our own version every offer would look newer.
        if (current.isEmpty()) throw ApiError(QStringLiteral("无法读取当前版本"));
        QCoro::Task<QJsonValue> request = Api::I().get(QStringLiteral("/config"), false);
        const QJsonValue answer = co_await std::move(request);
        if (!answer.isObject()) throw ApiError(QStringLiteral("更新信息格式不正确"));
        const QJsonObject config = answer.toObject();
        UpdateOffer offer{.current = current,
                          .latest = json::str(config, QStringLiteral("latest_windows_version")),
                          .url = json::str(config, QStringLiteral("windows_download_url")),
                          .notes = json::str(config, QStringLiteral("windows_notes")),
                          .sha256 = json::str(config, QStringLiteral("windows_sha256"))};
        const QString minimum = json::str(config, QStringLiteral("windows_min_version"));

        if (offer.latest.isEmpty() || offer.url.isEmpty()) {
            say(QStringLiteral("后台尚未配置 Windows 更新包"));
            co_return;
        }
        // The version names the package's files; the address is fetched.
        if (!acceptableVersion(offer.latest)) throw ApiError(QStringLiteral("版本号格式不正确"));
        if (!isHttpDownloadUrl(offer.url)) throw ApiError(QStringLiteral("更新包地址无效"));
        // With 1.4.0 installed and a minimum of 1.5.0 the offer is forced, which below overrides
        // both the skipped version and the notification setting.
        offer.force = !minimum.isEmpty() && cmp(current, minimum) < 0;
        if (cmp(offer.latest, current) <= 0) {
            say(QStringLiteral("已经是最新版本 v") + current);
            co_return;
        }
        // A package this build cannot install would lock a forced sheet and fail anyway:
        // it is never offered on its own, and a manual check says why.
        if (!canInstallUpdate(updatePackageKind(offer.url))) {
            say(QStringLiteral("新版本 v") + offer.latest +
                QStringLiteral(" 只提供 Windows 安装版，无法在本机安装"));
            co_return;
        }
        // The skipped version is matched as text, so skipping one release does not silence the
        // next.
        if (!manual && !offer.force && prefs.getString(QString(prefkeys::skipVersion)) == offer.latest)
            co_return;
        if (quiet && !offer.force) co_return;
        if (!visible() || !screen.showSheet) co_return;
        // Set just before the sheet opens, by manual checks too; an automatic check that ended
        // earlier leaves the next one free to run.
        s.shown = true;
        QCoro::Task<> sheet = screen.showSheet(offer);
        // Waiting here keeps busy set until the sheet has closed.
        co_await std::move(sheet);
    } catch (const ApiError& e) {
        say(QStringLiteral("检查更新失败：") + e.message);
    } catch (const std::exception& e) {
        say(QStringLiteral("检查更新失败：") + QString::fromUtf8(e.what()));
    }
}
