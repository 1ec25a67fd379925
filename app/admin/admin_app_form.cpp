/*
 * Turns a catalogue record into the editable form and the form back into the JSON body that is
 * sent. formOf flattens each array into text with one entry per line, and lineList and parseLinks
 * take that text apart again. formProblem and saveBody read the link fields through those same two
 * parsers, so the addresses that were checked are the ones that go out. The functions keep no
 * changing state; whatever depends on the loaded record, such as the AI block, takes that record
 * beside the form.
 */
#include "admin/admin_app_form.h"

#include "core/json.h"
#include "detail/ai_tags.h"
#include "downloads/download_packages.h"

#include <cmath>

namespace admin {

namespace {

// Undone by lineList for entries that are trimmed, not empty and free of line breaks.
QString joinLines(const QJsonArray& items) {
    QStringList lines;
    for (const QJsonValue& v : items) lines << json::text(v);
    return lines.join(u'\n');
}

QJsonArray idList(const QList<qint64>& ids) {
    QJsonArray out;
    for (qint64 id : ids) out.append(id);
    return out;
}

// The integers of a list, each once, in order; `strict` skips items that are not integers.
QList<qint64> idsOf(const QJsonArray& items, bool strict) {
    QList<qint64> out;
    for (const QJsonValue& v : items) {
        // JSON has one number type, so 3 and 3.0 both pass the whole-number test, while 3.5 and
        // the text "3" are skipped.
        if (strict && !(v.isDouble() && v.toDouble() == std::trunc(v.toDouble()))) continue;
        const qint64 id = json::toInt(v);
        // The first occurrence keeps its place: 5, 2, 5 becomes 5, 2. toggle() relies on there
        // being no duplicates.
        if (!out.contains(id)) out.append(id);
    }
    return out;
}

}  // namespace

QString sourceLine(const QJsonObject& source) {
    QString provider = json::str(source, QStringLiteral("provider"));
    // Only a missing or null provider is replaced; one that is present but empty stays empty.
    if (!source.contains(QStringLiteral("provider")) || source.value(QStringLiteral("provider")).isNull())
        provider = QStringLiteral("official");
    // All four parts are written even when they are empty, so the line has its three bars and
    // parseLinks reads it by its four-part case.
    return QStringList{provider, json::str(source, QStringLiteral("label")),
                       json::str(source, QStringLiteral("url")), json::str(source, QStringLiteral("code"))}
        .join(u'|');
}

AppForm formOf(const QJsonObject& r) {
    const auto str = [&](const char* key) { return json::str(r, QLatin1String(key)); };
    AppForm f;
    f.title = str("title");
    f.slug = str("slug");
    f.summary = str("summary");
    f.content = str("content");
    f.usageNotice = str("usage_notice");
    f.usageNoticeUrl = str("usage_notice_url");
    f.usageNoticeButton = str("usage_notice_button");
    f.icon = str("icon");
    f.shots = joinLines(json::arr(r, QStringLiteral("screenshots")));
    f.repo = str("repo");
    f.projectUrls = joinLines(json::arr(r, QStringLiteral("project_urls")));
    QStringList sources;
    for (const QJsonValue& s : json::arr(r, QStringLiteral("download_sources")))
        sources << sourceLine(s.toObject());
    f.links = sources.join(u'\n');
    // Only a JSON true counts as pinned; a number 1 or a text reads as false.
    f.pinned = r.value(QStringLiteral("pinned")) == QJsonValue(true);
    // Special ids are filtered strictly, whereas the category and system ids below take whatever
    // json::toInt makes of each item.
    f.specialIds = idsOf(json::arr(r, QStringLiteral("special_ids")), true);
    for (const QString& t : ai::aiTags(r))
        if (!f.aiTopics.contains(t)) f.aiTopics << t;
    f.categoryIds = idsOf(json::arr(r, QStringLiteral("category_ids")), false);
    f.osIds = idsOf(json::arr(r, QStringLiteral("os_ids")), false);
    return f;
}

QJsonArray parseLinks(const QString& text) {
    QJsonArray out;
    for (const QString& line : text.split(u'\n')) {
        const QStringList parts = line.split(u'|');
        QString provider = QStringLiteral("official"), label, url, code;
        if (parts.size() >= 4) {
            provider = parts[0];
            label = parts[1];
            url = parts[2];
            // Everything after the third bar belongs to the code, so "p|l|u|x|y" gives the code
            // "x|y". The other parts cannot contain a bar.
            code = parts.mid(3).join(u'|');
        } else if (parts.size() == 3) {
            provider = parts[0];
            label = parts[1];
            url = parts[2];
        } else if (parts.size() == 2) {
            label = parts[0];
            url = parts[1];
        } else {
            url = line;
        }
        // Also drops blank lines, including the single empty line that splitting an empty text
        // yields. A line such as "Mirror|" goes too, although it has a label.
        if (url.trimmed().isEmpty()) continue;
        out.append(QJsonObject{{"provider", provider.trimmed()},
                               {"label", label.trimmed()},
                               {"url", url.trimmed()},
                               {"code", code.trimmed()}});
    }
    return out;
}

// Order and duplicates are kept. An empty field gives an empty array, which saveBody sends as
// such.
QJsonArray lineList(const QString& text) {
    QJsonArray out;
    for (const QString& line : text.split(u'\n'))
        if (!line.trimmed().isEmpty()) out.append(line.trimmed());
    return out;
}

// Built once on first use and alive until the program ends, so callers may hold on to the
// reference.
const QStringList& builtInAiCategories() {
    static const QStringList names = {
        QStringLiteral("模型对话"),   QStringLiteral("提示词工具"), QStringLiteral("知识库"),
        QStringLiteral("智能体平台"), QStringLiteral("表格处理"),   QStringLiteral("数字人"),
        QStringLiteral("智能总结"),   QStringLiteral("图像创作"),   QStringLiteral("视频生成"),
        QStringLiteral("代码编程"),   QStringLiteral("智能搜索"),   QStringLiteral("公文写作"),
        QStringLiteral("PPT生成"),    QStringLiteral("音乐生成"),   QStringLiteral("语音克隆"),
        QStringLiteral("3D创作"),     QStringLiteral("模型测评")};
    return names;
}

QStringList aiChoices(const QJsonObject& record) {
    const QJsonValue offered = record.value(QStringLiteral("ai_categories"));
    // An empty array is still an answer and offers no chips; the built-in names stand in only when
    // the field is missing or is not an array.
    if (!offered.isArray()) return builtInAiCategories();
    QStringList out;
    for (const QJsonValue& v : offered.toArray())
        if (v.isString()) out << v.toString();
    return out;
}

// Tests for the array, not for its contents: a record with an empty option list still has its
// special_ids sent by saveBody.
bool hasSpecials(const QJsonObject& record) {
    return record.value(QStringLiteral("special_options")).isArray();
}

// Depends on the form as well as the record. With ai_special_id 7, selecting special 7 shows the
// block and deselecting it hides the block, after which saveBody sends no topics. An empty
// ai_topics array is enough for the first condition.
bool showsAiBlock(const QJsonObject& record, const AppForm& form) {
    return record.value(QStringLiteral("ai_topics")).isArray() &&
           form.specialIds.contains(json::integer(record, QStringLiteral("ai_special_id")));
}

QString categoryHeading(const QJsonObject& record) {
    return json::str(record, QStringLiteral("type")) == QLatin1String("game") ? QStringLiteral("项目分类")
                                                                              : QStringLiteral("应用分类");
}

// Checks run in a fixed order and stop at the first failure: title, notice link, project
// addresses, download sources. The notice link may be left empty.
std::optional<QString> formProblem(const AppForm& f) {
    if (f.title.trimmed().isEmpty()) return QStringLiteral("标题不能为空");
    const QString notice = f.usageNoticeUrl.trimmed();
    if (!notice.isEmpty() && !isHttpDownloadUrl(notice))
        return QStringLiteral("须知按钮跳转链接要以 http:// 或 https:// 开头");
    for (const QJsonValue& url : lineList(f.projectUrls))
        if (!isHttpDownloadUrl(url.toString()))
            return QStringLiteral("项目地址要以 http:// 或 https:// 开头：") + url.toString();
    // Checks the parsed sources rather than the raw lines, so a line that parseLinks drops raises
    // no problem here.
    for (const QJsonValue& source : parseLinks(f.links)) {
        const QString url = source[QStringLiteral("url")].toString();
        if (!isHttpDownloadUrl(url))
            return QStringLiteral("下载来源的链接要以 http:// 或 https:// 开头：") + url;
    }
    return std::nullopt;
}

// Single-line texts are trimmed, but content and the usage notice go out exactly as typed.
QJsonObject saveBody(const AppForm& f, const QJsonObject& record) {
    QJsonObject body{{"title", f.title.trimmed()},
                     {"slug", f.slug.trimmed()},
                     {"summary", f.summary.trimmed()},
                     {"content", f.content},
                     {"usage_notice", f.usageNotice},
                     {"usage_notice_url", f.usageNoticeUrl.trimmed()},
                     {"usage_notice_button", f.usageNoticeButton.trimmed()},
                     {"pinned", f.pinned},
                     {"icon", f.icon.trimmed()},
                     {"screenshots", lineList(f.shots)},
                     {"repo", f.repo.trimmed()},
                     {"project_urls", lineList(f.projectUrls)},
                     {"download_sources", parseLinks(f.links)},
                     {"category_ids", idList(f.categoryIds)},
                     {"os_ids", idList(f.osIds)}};
    // Without options in the record the key is left out altogether, so an empty list is not sent
    // for a choice that was never offered.
    if (hasSpecials(record)) body.insert(QStringLiteral("special_ids"), idList(f.specialIds));
    // Three outcomes: no key when the record has no topics array, the chosen topics while the AI
    // block shows, and an empty array when it is hidden. Topics picked before the AI special was
    // deselected are therefore not sent.
    if (record.value(QStringLiteral("ai_topics")).isArray())
        body.insert(QStringLiteral("ai_topics"),
                    showsAiBlock(record, f) ? QJsonArray::fromStringList(f.aiTopics) : QJsonArray());
    // The form has no status of its own, so the record's value is passed through unchanged. A
    // missing one becomes null because inserting an undefined value would leave the key out of the
    // body.
    const QJsonValue status = record.value(QStringLiteral("status"));
    body.insert(QStringLiteral("status"), status.isUndefined() ? QJsonValue(QJsonValue::Null) : status);
    return body;
}

// removeOne takes out a single match, so the list must be free of duplicates for a deselected
// value to be really gone. A value selected again goes to the end: toggling 2 twice in 1, 2, 3
// gives 1, 3, 2, and AppForm's comparison counts that order.
void toggle(QList<qint64>& set, qint64 id) {
    if (!set.removeOne(id)) set.append(id);
}

void toggle(QStringList& set, const QString& name) {
    if (!set.removeOne(name)) set.append(name);
}

}  // namespace admin
