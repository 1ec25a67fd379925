/*
 * Assembles one prompt string from an app's record, its release and a task. Record fields pass
 * through a helper that strips tags, squeezes white space and caps the length, so that a long
 * description cannot crowd out the rules that follow. The task is appended last, exactly as given.
 */
#include "detail/ai_prompt.h"

#include "core/json.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Markup and runs of white space reduced to single blanks, then cut to `limit` characters.
QString text(const QJsonValue& value, int limit) {
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString out = json::text(value);
    // A tag becomes a blank rather than nothing, so that "a<br>b" gives "a b" and not "ab".
    out.replace(tag, QStringLiteral(" "));
    out.replace(blanks, QStringLiteral(" "));
    out = out.trimmed();
    // The ellipsis comes on top of the limit: with 100, a longer text ends up 101 characters long.
    if (out.size() > limit) out = out.left(limit) + QStringLiteral("…");
    return out;
}

// An empty string counts as given; only a missing or null value does not.
bool given(const QJsonValue& v) {
    return !v.isUndefined() && !v.isNull();
}

QString orNone(const QString& s) {
    return s.isEmpty() ? QStringLiteral("暂无") : s;
}

}  // namespace

QString projectAiPrompt(const QJsonObject& app, const QJsonObject& release, const QString& task) {
    const QString title = text(app.value(QLatin1String("title")), 100);
    const QString summary = text(app.value(QLatin1String("summary")), 400);
    const QString details = text(app.value(QLatin1String("content")), 1400);

    QString repository;
    const QJsonValue url = release.value(QLatin1String("url"));
    // The release's own address wins, and the app's "repo" is used only when that address is
    // missing or null.
    if (given(url)) {
        repository = text(url, 300);
    } else {
        const QString repo = json::str(app, QStringLiteral("repo"));
        if (!repo.isEmpty()) repository = QStringLiteral("https://github.com/") + repo;
    }

    QStringList links;
    const QJsonArray all = json::arr(app, QStringLiteral("links"));
    // The limit counts the entries looked at, so one without an address still uses up one of the
    // six.
    for (qsizetype i = 0; i < all.size() && i < 6; ++i) {
        const QJsonObject link = all.at(i).toObject();
        const QJsonValue name = link.value(QLatin1String("name"));
        const QString line = text(given(name) ? name : link.value(QLatin1String("title")), 60) +
                             QStringLiteral("：") + text(link.value(QLatin1String("url")), 300);
        // A line that ends in the colon has no address and is left out.
        if (!line.endsWith(QStringLiteral("："))) links.append(line);
    }

    return QStringLiteral(
               "你正在协助用户了解一个真实的开源项目，请始终围绕下面这个项目，不要只凭项目名称猜测。\n\n项目"
               "名称：") +
           title + QStringLiteral("\n站内简介：") + orNone(summary) + QStringLiteral("\n站内详情：") +
           orNone(details) + QStringLiteral("\nGitHub 仓库：") + orNone(repository) +
           QStringLiteral("\n相关链接：") + orNone(links.join('\n')) +
           QStringLiteral(
               "\n\n回答要求："
               "\n1. 先使用可用的搜索能力核对Brivane站内资料、GitHub 仓库的 README / Releases / Issues，"
               "以及项目官网或教程资料，再回答。"
               "\n2. 明确区分项目官方信息、第三方教程和你的推断；查不到或无法确认的内容直接说不知道，"
               "禁止编造功能、步骤、版本或下载地址。"
               "\n3. 给普通用户可执行的具体步骤；涉及不同系统或版本时先询问用户环境。"
               "\n4. 保持这个项目上下文，允许用户继续追问；信息不足时主动问一个必要问题，形成真实的多轮交互。"
               "\n\n用户当前需求：") +
           task;
}
