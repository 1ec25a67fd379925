/*
 * Reads a repository's JSON record and derives from it what the screens show, share or send. Apart
 * from share, which moves a record into a new shared map, the functions work on a constant
 * reference or a copy and leave the caller's record alone. The decisions about "post_id" are made
 * here, so that cards and sheets agree on which buttons belong to a repository.
 */
#include "catalog/repo_record.h"

#include "core/fmt.h"
#include "core/json.h"

#include <QStringList>
#include <QUrl>

#include <cmath>

namespace repo {
namespace {

const QString kGithubHost = QStringLiteral("https://github.com");

QString s(const QJsonObject& r, const char* key) {
    return json::str(r, QLatin1String(key));
}

}  // namespace

// Each call makes a separate map; only copies of the returned pointer see each other's changes.
RepoMap share(QJsonObject record) {
    return std::make_shared<QJsonObject>(std::move(record));
}

QString fullName(const QJsonObject& r) {
    const QString full = s(r, "repo");
    if (!full.isEmpty()) return full;
    return s(r, "owner") + QLatin1Char('/') + s(r, "name");
}

qint64 postId(const QJsonObject& r) {
    return json::integer(r, QStringLiteral("post_id"));
}

bool inCatalog(const QJsonObject& r) {
    // Negative ids are left out along with 0.
    return postId(r) > 0;
}

bool canRecommend(const QJsonObject& r) {
    const QJsonValue v = r.value(QStringLiteral("post_id"));
    if (v.isUndefined() || v.isNull()) return true;
    // The fallback of -1 keeps an unreadable value from passing as 0. This is why postId is not
    // used here: it answers 0 for such a value, and the button would be offered.
    return json::toInt(v, -1) == 0;
}

const QList<QPair<QString, QRgb>>& languageColors() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<QPair<QString, QRgb>> table = {
        {QStringLiteral("JavaScript"), 0xFFF1E05A}, {QStringLiteral("TypeScript"), 0xFF3178C6},
        {QStringLiteral("Python"), 0xFF3572A5},     {QStringLiteral("Java"), 0xFFB07219},
        {QStringLiteral("Go"), 0xFF00ADD8},         {QStringLiteral("Rust"), 0xFFDEA584},
        {QStringLiteral("C++"), 0xFFF34B7D},        {QStringLiteral("C"), 0xFF555555},
        {QStringLiteral("C#"), 0xFF178600},         {QStringLiteral("Kotlin"), 0xFFA97BFF},
        {QStringLiteral("Swift"), 0xFFF05138},      {QStringLiteral("Vue"), 0xFF41B883},
        {QStringLiteral("PHP"), 0xFF4F5D95},        {QStringLiteral("Shell"), 0xFF89E051},
        {QStringLiteral("HTML"), 0xFFE34C26},       {QStringLiteral("Dart"), 0xFF00B4AB},
    };
    return table;
}

std::optional<QColor> languageColor(const QString& language) {
    // The match is exact and minds the case: "Rust" is found, "rust" is not.
    for (const auto& [name, rgb] : languageColors())
        if (name == language) return QColor::fromRgba(rgb);
    return std::nullopt;
}

// Works from a fixed list of keys, so nothing else in the record, such as "post_id", goes out. All
// eleven keys are written even when the record lacks them.
QJsonObject repoMeta(const QJsonObject& r) {
    QJsonObject meta;
    for (const char* key :
         {"name", "owner", "description", "language", "avatar", "version", "zh", "cat", "talk"})
        meta.insert(QLatin1String(key), s(r, key));
    for (const char* key : {"stars", "forks"})
        meta.insert(QLatin1String(key), json::integer(r, QLatin1String(key)));
    return meta;
}

QString repoPage(const QJsonObject& r, const QString& site) {
    // Strips every trailing slash, so that exactly one stands before "gh" however the site was
    // written.
    QString base = site;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base + QStringLiteral("/gh/") + fullName(r);
}

QString githubUrl(const QJsonObject& r) {
    const QString url = s(r, "url");
    if (!url.isEmpty()) return url;
    return kGithubHost + QLatin1Char('/') + s(r, "repo");
}

// Skipping empty values keeps a thin answer from wiping out what is known: stars 1200 merged with
// stars 0 and forks 30 gives stars 1200 and forks 30. An answer therefore cannot reset an entry to
// "" or 0, but false and empty arrays or objects do replace it.
QJsonObject merged(QJsonObject g, const QJsonObject& answer) {
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        const QJsonValue v = it.value();
        if (v.isUndefined() || v.isNull()) continue;
        if (v.isString() && v.toString().isEmpty()) continue;
        if (v.isDouble() && v.toDouble() == 0) continue;
        g.insert(it.key(), v);
    }
    return g;
}

QString starText(const QJsonObject& r) {
    return QStringLiteral("★ ") + fmt::numFmt(json::num(r, QStringLiteral("stars")));
}

QString miniLine(const QJsonObject& r) {
    QStringList parts;
    // The star part is dropped at 0 here, while the card's pill is always filled.
    if (json::num(r, QStringLiteral("stars")) > 0) parts << starText(r);
    const QString language = s(r, "language");
    if (!language.isEmpty()) parts << language;
    const QString cat = s(r, "cat");
    parts << (cat.isEmpty() ? QStringLiteral("GitHub 项目") : cat);
    return parts.join(QStringLiteral(" · "));
}

QString shareSummary(const QJsonObject& r) {
    const QString zh = s(r, "zh");
    // "talk" is used only to follow "zh"; without "zh" it is ignored and the description stands
    // alone.
    if (zh.isEmpty()) return s(r, "description");
    const QString talk = s(r, "talk");
    return talk.isEmpty() ? zh : zh + QStringLiteral("。") + talk;
}

ShareData shareData(const QJsonObject& r, const QString& site) {
    QStringList subtitle{starText(r)};
    const QString cat = s(r, "cat");
    if (!cat.isEmpty()) subtitle << cat;
    subtitle << QStringLiteral("GitHub");
    // The link is the store's page for the repository, while refUrl keeps the address from the
    // record itself.
    return ShareData{
        .title = s(r, "name"),
        .text = fullSentences(shareSummary(r), 120),
        .url = repoPage(r, site),
        .subtitle = subtitle.join(QStringLiteral(" · ")),
        .icon = s(r, "avatar"),
        .image = QString(),
        .kind = ShareKind::Repo,
        .id = 0,
        .refUrl = s(r, "url"),
        .refMeta = repoMeta(r),
        .label = QStringLiteral("项目"),
    };
}

std::optional<QString> reason(const QString& typed) {
    const QString t = typed.trimmed();
    // Counted after trimming, so "  abc " has three characters and is turned down, while four
    // Chinese characters pass.
    if (t.size() < 4) return std::nullopt;
    return t;
}

// Does not check the reason; the caller is expected to have passed it through reason() first.
QJsonObject submissionBody(const QJsonObject& r, const QString& reason) {
    return QJsonObject{
        {QStringLiteral("name"), s(r, "name")},  {QStringLiteral("repo_url"), s(r, "url")},
        {QStringLiteral("homepage"), QString()}, {QStringLiteral("description"), s(r, "description")},
        {QStringLiteral("reason"), reason},
    };
}

}  // namespace repo
