/*
 * Pure rules and builders behind the compose form. The two body() overloads check nothing
 * themselves, so problem() has to return none for the same Post or Project first. Both steps trim
 * the texts on their own, which lets a caller pass the fields exactly as typed. The picture and
 * repository helpers also take plain values and return a verdict or a text. No state is kept
 * between calls apart from constants built on first use.
 */
#include "community/compose_logic.h"

#include "core/fmt.h"
#include "core/json.h"
#include "core/text_cut.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace compose {

namespace {

QString trimmed(const QString& text) {
    return text.trimmed();
}

// A path segment of "/repos/<owner>/<name>" that could not step out of it.
bool isPlainSegment(const QString& s) {
    // One character other than a dot is enough, so ".github" passes while "." and ".." do not. An
    // empty string also ends at false, which covers a name that was only ".git" before repoKey()
    // cut it.
    for (const QChar c : s)
        if (c != QLatin1Char('.')) return true;
    return false;
}

}  // namespace

const QStringList& categories() {
    static const QStringList list = {QStringLiteral("影音娱乐"), QStringLiteral("效率工具"),
                                     QStringLiteral("文本阅读"), QStringLiteral("编程代码"),
                                     QStringLiteral("设计工具"), QStringLiteral("人工智能"),
                                     QStringLiteral("图片处理"), QStringLiteral("系统工具"),
                                     QStringLiteral("开源网页"), QStringLiteral("其他")};
    return list;
}

const QStringList& platforms() {
    static const QStringList list = {QStringLiteral("Windows"), QStringLiteral("macOS"),
                                     QStringLiteral("Linux"),   QStringLiteral("Android"),
                                     QStringLiteral("iOS"),     QStringLiteral("网页")};
    return list;
}

QString defaultCategory() {
    // Depends on the order of categories(): index 1 is its second entry, so reordering that list
    // changes the default.
    return categories().at(1);
}

bool isAdmin(const std::optional<QJsonObject>& user) {
    // Compares type as well as value: a missing key, the number 1 or the string "true" does not
    // make an administrator.
    return user && user->value(QLatin1String("is_admin")) == QJsonValue(true);
}

QString initialBoard(const QString& given, bool admin) {
    if (given.isEmpty() || (given == u"notice" && !admin)) return QStringLiteral("chat");
    return given;
}

QList<Board> postBoards(bool admin) {
    QList<Board> out;
    for (const Board& b : boards()) {
        if (b.key == u"project" || (b.key == u"notice" && !admin)) continue;
        out << b;
    }
    return out;
}

std::optional<QString> problem(const Post& post) {
    if (trimmed(post.title).size() < 2) return QStringLiteral("请填写标题");
    // One picture can stand in for the text. Without one, a single emoji outside the BMP passes,
    // since it counts as two code units.
    if (trimmed(post.content).size() < 2 && post.images.isEmpty()) return QStringLiteral("正文至少写 2 个字");
    return std::nullopt;
}

std::optional<QString> problem(const Project& project) {
    // Either address will do; the one left blank is still sent by body(), as an empty string.
    if (trimmed(project.repo).isEmpty() && trimmed(project.homepage).isEmpty())
        return QStringLiteral("请填写项目地址");
    if (trimmed(project.name).size() < 2) return QStringLiteral("请填写项目名字");
    if (trimmed(project.summary).size() < 4) return QStringLiteral("请用一句话讲讲它能做什么");
    if (trimmed(project.intro).size() < 10) return QStringLiteral("介绍至少写 10 个字");
    return std::nullopt;
}

QJsonObject body(const Post& post) {
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("post")},
                       {QStringLiteral("board"), post.board},
                       {QStringLiteral("title"), trimmed(post.title)},
                       {QStringLiteral("content"), trimmed(post.content)},
                       {QStringLiteral("images"), QJsonArray::fromStringList(post.images)}};
}

QJsonObject body(const Project& project) {
    const QJsonObject p{{QStringLiteral("name"), trimmed(project.name)},
                        {QStringLiteral("summary"), trimmed(project.summary)},
                        {QStringLiteral("intro"), trimmed(project.intro)},
                        {QStringLiteral("repo"), trimmed(project.repo)},
                        {QStringLiteral("homepage"), trimmed(project.homepage)},
                        {QStringLiteral("category"), project.category},
                        {QStringLiteral("platforms"), QJsonArray::fromStringList(project.platforms)}};
    // Pictures go beside the "project" object, not inside it, under the same key a post uses.
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("project")},
                       {QStringLiteral("images"), QJsonArray::fromStringList(project.images)},
                       {QStringLiteral("project"), p}};
}

bool isImageLink(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^https?://\\S+\\.(jpe?g|png|gif|webp|bmp|avif)(\\?\\S*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(text.trimmed()).hasMatch();
}

PickStep pickStep(int listed, qint64 size) {
    // The count is tested before the size, so with 9 pictures listed even an oversized file gives
    // Drop and not Skip. A file of exactly 1048576 bytes is still uploaded.
    if (listed >= kMaxImages) return PickStep::Drop;
    if (size > kMaxImageBytes) return PickStep::Skip;
    return PickStep::Upload;
}

QString skippedText(int skipped) {
    return QStringLiteral("有 %1 张超过 1MB，没有上传").arg(skipped);
}

std::optional<QString> repoKey(const QString& text, const QString& webHost) {
    // With an empty host the pattern would begin at the slash and match nearly any path of two
    // segments.
    if (webHost.isEmpty()) return std::nullopt;
    // Not anchored, so the address may stand inside a sentence, and each capture stops at the
    // first character outside its class. With host "github.com", "see
    // github.com/qt/qtbase.git?x=1" captures "qt" and "qtbase.git", which becomes "qt/qtbase".
    const QRegularExpression re(
        QRegularExpression::escape(webHost) + QStringLiteral("/([A-Za-z0-9_.-]+)/([A-Za-z0-9_.-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QString owner = m.captured(1);
    QString name = m.captured(2);
    if (name.endsWith(QLatin1String(".git"))) name.chop(4);
    if (!isPlainSegment(owner) || !isPlainSegment(name)) return std::nullopt;
    return owner + QLatin1Char('/') + name;
}

QString readText(const QJsonObject& repo) {
    return QStringLiteral("已读取 ") + json::str(repo, QStringLiteral("full_name")) +
           QStringLiteral(" · ★ ") + fmt::numFmt(repo.value(QLatin1String("stargazers_count"))) +
           QStringLiteral("，下面的内容可以修改");
}

QString summaryOf(const QString& description) {
    return textcut::head(description, kSummaryMax);
}

}  // namespace compose
