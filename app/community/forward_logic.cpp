/*
 * Decides how a shared item reads as a community post: its board, title, hint and lead, and the
 * JSON body. Most of these choices hang on isTopic(), which compares the label shown to users, so
 * rewording that label elsewhere would move topics to the other board.
 */
#include "community/forward_logic.h"

namespace forward {

bool isTopic(const ShareData& data) {
    return data.label == QStringLiteral("帖子");
}

QString board(const ShareData& data) {
    return isTopic(data) ? QStringLiteral("chat") : QStringLiteral("project");
}

QString title(const ShareData& data) {
    return (isTopic(data) ? QStringLiteral("转发：") : QStringLiteral("推荐：")) + data.title;
}

QString hint(const ShareData& data) {
    return isTopic(data) ? QStringLiteral("说说你的看法…")
                         : QStringLiteral("比如：这个软件特别好用，推荐给大家");
}

QString lead(const ShareData& data) {
    return QStringLiteral("写一句你的看法，") + data.label + QStringLiteral("卡片会自动附在帖子里");
}

std::optional<QString> sentence(const QString& typed) {
    const QString s = typed.trimmed();
    // Spaces at the ends do not count: " a " trims to one character and is refused, "ok" passes.
    if (s.size() < 2) return std::nullopt;
    return s;
}

QJsonObject body(const ShareData& data, const QString& sentence) {
    QJsonObject b{
        {QStringLiteral("kind"), QStringLiteral("post")},
        {QStringLiteral("board"), board(data)},
        {QStringLiteral("title"), title(data)},
        {QStringLiteral("content"), sentence.trimmed()},
        {QStringLiteral("ref_type"), shareKindText(data.kind)},
        {QStringLiteral("ref_id"), data.id},
        {QStringLiteral("ref_url"), data.refUrl.isEmpty() ? data.url : data.refUrl},
    };
    // Without meta data the key is left out rather than sent as null.
    if (data.refMeta) b.insert(QStringLiteral("ref_meta"), *data.refMeta);
    return b;
}

}  // namespace forward
