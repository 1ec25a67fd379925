/*
 * Derives what the detail page shows or shares from loosely typed JSON records. Fields are read
 * one by one with type checks or defaults, so a missing or mistyped field gives a fallback instead
 * of an error. The functions keep no state besides constant tables and can be called in any order,
 * but stats() expects its second argument to have the shape that releaseRecord() produces: an
 * empty object there means no release data, and the app record is used instead.
 */
#include "detail/detail_logic.h"

#include "core/fmt.h"
#include "core/json.h"
#include "core/theme.h"

#include <QHash>
#include <QSet>

namespace detail {

namespace {

QString key(const char* k) {
    return QString::fromLatin1(k);
}

}  // namespace

QJsonObject releaseRecord(const QJsonObject& app) {
    const QJsonValue gh = app.value(key("github"));
    const QJsonObject github = gh.isObject() ? gh.toObject() : QJsonObject();
    const QJsonValue ge = app.value(key("gitee"));
    if (!ge.isObject() || ge.toObject().isEmpty()) return github;
    QJsonObject merged = ge.toObject();
    // GitHub is inserted over Gitee, so a key held by both takes GitHub's value, even when that
    // value is null.
    for (auto it = github.begin(); it != github.end(); ++it) merged.insert(it.key(), it.value());
    // The merge above would keep only one side's "assets", so the list is rebuilt from both
    // records. Two GitHub files and one Gitee file give three entries, GitHub's first; with no
    // list on either side it becomes an empty array.
    QJsonArray assets;
    for (const QJsonObject& part : {github, ge.toObject()}) {
        const QJsonValue list = part.value(key("assets"));
        if (list.isArray())
            for (const QJsonValue& a : list.toArray()) assets.append(a);
    }
    merged.insert(key("assets"), assets);
    return merged;
}

QStringList screenshots(const QJsonObject& app) {
    QStringList out;
    for (const QJsonValue& v : json::arr(app, key("screenshots"))) out << json::text(v);
    return out;
}

QJsonArray related(const QJsonObject& app) {
    return json::arr(app, key("related"));
}

QStringList platforms(const QJsonObject& app) {
    static const QSet<QString> known = {key("windows"), key("macos"), key("linux"),
                                        key("android"), key("ios"),   key("web")};
    QStringList out;
    for (const QJsonValue& v : json::arr(app, key("os"))) {
        const QString name = json::text(v);
        // Only the comparison ignores case. The name is returned as the record spells it, and
        // platform() lowers it again for its own lookup.
        if (known.contains(name.toLower())) out << name;
    }
    return out;
}

bool isFull(const QJsonObject& app) {
    return app.contains(key("content")) && !app.value(key("content")).isNull();
}

bool isFavourited(const QJsonObject& app) {
    const QJsonValue v = app.value(key("favorited"));
    return v.isBool() && v.toBool();
}

double numberOf(const QJsonValue& value) {
    if (value.isDouble()) return value.toDouble();
    bool ok = false;
    // The whole trimmed text must be a number: " 42 " gives 42, while "1.5k" and "12,000" fail to
    // parse and give 0.
    const double d = json::text(value).trimmed().toDouble(&ok);
    return ok ? d : 0;
}

Stats stats(const QJsonObject& app, const QJsonObject& release) {
    Stats s;
    // A release record that isn't empty is the sole source of the counts. If it has no "stars",
    // the result is 0 and the app's own "stars" is not consulted.
    if (!release.isEmpty()) {
        s.stars = numberOf(release.value(key("stars")));
        s.forks = numberOf(release.value(key("forks")));
        s.downloads = numberOf(release.value(key("release_downloads")));
    } else {
        s.stars = numberOf(app.value(key("stars")));
    }
    const QJsonValue tag = release.value(key("latest_tag"));
    if (!release.isEmpty() && !tag.isNull() && !tag.isUndefined())
        s.version = json::text(tag);
    else
        s.version = json::str(app, key("version"));
    return s;
}

QString countText(double value) {
    return value > 0 ? fmt::numFmt(value) : QStringLiteral("—");
}

bool isAdmin(const std::optional<QJsonObject>& user) {
    if (!user) return false;
    const QJsonValue v = user->value(key("is_admin"));
    return v.isBool() && v.toBool();
}

std::optional<Notice> usageNotice(const QJsonObject& app) {
    const QJsonValue v = app.value(key("usage_notice"));
    if (!v.isObject()) return std::nullopt;
    const QJsonObject n = v.toObject();
    Notice notice;
    notice.content = json::str(n, key("content"));
    // Trimming is only for this test; the content is handed on with its spaces.
    if (notice.content.trimmed().isEmpty()) return std::nullopt;
    notice.url = json::str(n, key("url")).trimmed();
    notice.button = json::str(n, key("button"));
    return notice;
}

QString summaryOrWaiting(const QJsonObject& app) {
    if (app.contains(key("summary")) && !app.value(key("summary")).isNull())
        return json::str(app, key("summary"));
    return QStringLiteral("详细介绍正在同步，请稍后刷新");
}

QString greeting(const QString& title, int second) {
    if (title.isEmpty()) return {};
    static const QStringList lines = {
        QStringLiteral("「%」看起来不错，先看看截图吧～"),
        QStringLiteral("想要「%」？点「官方下载」最稳妥"),
        QStringLiteral("「%」是开源的，可以放心用哦"),
        QStringLiteral("用过「%」的话，去社区分享下心得吧"),
    };
    // The double modulo keeps the index within 0 to 3 for negative input too: -3 % 4 is -3, plus 4
    // is 1, and 1 % 4 is 1.
    QString line = lines.at(((second % 4) + 4) % 4);
    // The replacement is a single pass, so a "%" inside the title itself is not expanded again.
    return line.replace(QLatin1Char('%'), title);
}

ShareData shareOf(const QJsonObject& app, qint64 id, const QString& site) {
    ShareData d;
    d.title = json::str(app, key("title"));
    d.text = json::str(app, key("summary")).trimmed();
    d.url = json::str(app, key("url")).trimmed();
    // Without an address of its own the app is linked by id. Trailing slashes of the site are cut
    // first, so exactly one stands before "?p=", as in "/?p=7" for id 7.
    if (d.url.isEmpty()) {
        QString root = site;
        while (root.endsWith(QLatin1Char('/'))) root.chop(1);
        d.url = root + QStringLiteral("/?p=") + QString::number(id);
    }
    QStringList parts;
    const QJsonValue stars = app.value(key("stars"));
    // Only a real JSON number counts here, unlike numberOf(), which also accepts text.
    if (stars.isDouble() && stars.toDouble() > 0)
        parts << QStringLiteral("★ ") + fmt::numFmt(stars.toDouble());
    const QJsonValue os = app.value(key("os"));
    if (os.isArray() && !os.toArray().isEmpty()) {
        QStringList names;
        for (const QJsonValue& v : os.toArray()) names << json::text(v);
        parts << names.join(QStringLiteral(" / "));
    }
    d.subtitle = parts.join(QStringLiteral(" · "));
    d.icon = json::str(app, key("icon"));
    const QStringList shots = screenshots(app);
    if (!shots.isEmpty()) d.image = shots.first();
    d.kind = ShareKind::App;
    d.id = id;
    d.label = QStringLiteral("应用");
    return d;
}

Platform platform(const QString& name) {
    static const QHash<QString, Platform> table = {
        {key("windows"), {key("window"), C::kBlue, QStringLiteral("Windows")}},
        {key("macos"), {key("laptop"), 0xFF6B7280, QStringLiteral("macOS")}},
        {key("linux"), {key("terminal"), 0xFFE8A200, QStringLiteral("Linux")}},
        {key("android"), {key("android"), 0xFF2EB872, QStringLiteral("Android")}},
        {key("ios"), {key("phone"), 0xFF15171C, QStringLiteral("iOS")}},
        {key("web"), {key("globe"), 0xFF00A88F, QStringLiteral("Web")}},
    };
    const auto it = table.constFind(name.toLower());
    // An unknown name still gets a usable entry: a general glyph, and the name itself as label.
    if (it != table.constEnd()) return *it;
    return {key("devices"), C::kBlue, name};
}

}  // namespace detail
