/*
 * Prepares the wording of a share from plain strings, without any state. fullSentences cleans a
 * description and then tries ever harsher ways to shorten it: the whole text, whole sentences, and
 * last a cut inside the first sentence.
 */
#include "community/share_text.h"

#include "core/text_cut.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

bool isSentenceMark(QChar c) {
    static const QString marks = QStringLiteral("。！？!?；;");
    return marks.contains(c);
}

bool isCommaMark(QChar c) {
    static const QString marks = QStringLiteral("，,、");
    return marks.contains(c);
}

}  // namespace

QString fullSentences(QString text, int max) {
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression entity(QStringLiteral("&nbsp;|&[a-z]+;"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    text.replace(tag, QStringLiteral(" "));
    text.replace(entity, QStringLiteral(" "));
    // Has to come last, since the two replacements before it leave spaces behind that must be
    // folded as well.
    text.replace(space, QStringLiteral(" "));
    text = text.trimmed();
    if (text.size() <= max) return text;

    QStringList sentences;
    QString run;
    for (const QChar c : std::as_const(text)) {
        if (!isSentenceMark(c)) {
            run += c;
        } else if (!run.isEmpty()) {
            sentences << run + c;
            run.clear();
        }
        // A mark that follows no run belongs to no sentence.
    }
    if (!run.isEmpty()) sentences << run;

    QString kept;
    for (const QString& s : std::as_const(sentences)) {
        // Stops at the first sentence that does not fit, even if a later one would. With a limit
        // of 10 and sentences of 6, 3 and 5, the first two are kept.
        if (kept.size() + s.size() > max) break;
        kept += s;
    }
    if (!kept.isEmpty()) return kept.trimmed();

    QString cut = textcut::head(text, max);
    for (qsizetype i = cut.size() - 1; i >= 0; --i) {
        if (!isCommaMark(cut[i])) continue;
        // Only the last comma counts, and only from index 21 on, so the text does not become too
        // short. A comma at 80 leaves 80 units before the closing mark, while one at 10 is
        // ignored.
        if (i >= 21) cut.truncate(i);
        break;
    }
    return (cut + QStringLiteral("。")).trimmed();
}

QString sharePlainText(const ShareData& data) {
    // The label alone picks the verb: a post is to be viewed, anything else downloaded.
    const QString verb =
        data.label == QStringLiteral("帖子") ? QStringLiteral("查看") : QStringLiteral("下载");
    return QStringLiteral("【") + data.title + QStringLiteral("】") + data.text + QLatin1Char('\n') + verb +
           QStringLiteral("：") + data.url + QStringLiteral("\n—— 来自「Brivane开源集」");
}

QString shareScanHint(ShareKind kind) {
    switch (kind) {
        case ShareKind::App:
            return QStringLiteral("扫码查看应用详情");
        case ShareKind::Topic:
            return QStringLiteral("扫码查看完整帖子");
        case ShareKind::Article:
        case ShareKind::Repo:
            break;
    }
    return QStringLiteral("扫码查看项目详情");
}
