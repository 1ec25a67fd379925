/*
 * Turns a topic's JSON into what a card, its menu and its requests need, without touching a
 * widget. The small readers at the top turn missing or mistyped fields into plain defaults, and
 * the other functions build on them. Only LikeTracker and ViewWatch keep changing state between
 * calls. A like starts with tap() and ends with answered() or failed(), which get back the LikeTap
 * that tap() returned.
 */
#include "community/topic_logic.h"

#include "community/share_text.h"
#include "community/topic_boards.h"
#include "community/topic_feed_state.h"
#include "core/fmt.h"
#include "core/json.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace topic {

namespace {

QString key(const char* k) {
    return QString::fromLatin1(k);
}

// The text form of a value; missing is "".
QString textOf(const QJsonObject& o, const char* k) {
    return json::str(o, key(k));
}

}  // namespace

bool flag(const QJsonObject& o, const char* k) {
    const QJsonValue v = o.value(QLatin1String(k));
    return v.isBool() && v.toBool();
}

// The type is checked first, so a count sent as the text "12" reads as 0 and not as 12.
qint64 count(const QJsonObject& o, const char* k) {
    const QJsonValue v = o.value(QLatin1String(k));
    return v.isDouble() ? json::truncToInt(v.toDouble()) : 0;
}

StatusTag statusTag(const QString& status) {
    if (status == u"listed") return {QStringLiteral("已上架"), 0xFF00BFA6, 0xFFFFFFFF};
    if (status == u"rejected") return {QStringLiteral("未通过"), 0xFFFF6B5B, 0xFFFFFFFF};
    return {QStringLiteral("审核中"), 0xFFFFC93C, 0xFF15171C};
}

bool showsTitleLine(const QJsonObject& t) {
    const QJsonValue project = t.value(QLatin1String("project"));
    if (!project.isObject()) return true;
    if (flag(t, "pinned") || flag(t, "digest")) return true;
    return textOf(project.toObject(), "name") != textOf(t, "title");
}

// An empty optional means no tag. Unlike in showsTitleLine(), pinned and digest play no part: a
// pinned topic titled with its project's name has a title line but no tag.
std::optional<StatusTag> titleStatus(const QJsonObject& t) {
    const QJsonValue project = t.value(QLatin1String("project"));
    if (!project.isObject()) return std::nullopt;
    const QJsonObject p = project.toObject();
    if (textOf(p, "name") == textOf(t, "title")) return std::nullopt;
    return statusTag(textOf(p, "status"));
}

ProjectView projectView(const QJsonObject& p) {
    ProjectView v;
    const QString postId = textOf(p, "post_id").trimmed();
    bool ok = false;
    const qint64 id = postId.toLongLong(&ok);
    // An id that does not parse or is not positive becomes 0, the mark for not listed: "42" gives
    // 42, "abc" and "-3" give 0. The button and showsListed() rest on this.
    v.id = ok && id > 0 ? id : 0;
    const QString name = textOf(p, "name");
    v.repo = textOf(p, "repo").trimmed();
    const QString homepage = textOf(p, "homepage").trimmed();
    v.name = !name.isEmpty()                ? name
             : !textOf(p, "repo").isEmpty() ? textOf(p, "repo")
                                            : QStringLiteral("GitHub");
    // A repo without "://" gets the GitHub address put in front; one with a scheme is used as it
    // is. The homepage serves only when the repo is empty.
    if (!v.repo.isEmpty())
        v.link =
            v.repo.contains(QLatin1String("://")) ? v.repo : QStringLiteral("https://github.com/") + v.repo;
    else
        v.link = homepage;
    for (const QString& s :
         {textOf(p, "summary").trimmed(), textOf(p, "intro").trimmed(), v.repo, homepage}) {
        if (s.isEmpty()) continue;
        v.second = s;
        break;
    }
    if (v.id >= 1)
        v.button = QStringLiteral("查看");
    else if (!v.link.isEmpty())
        v.button = v.repo.isEmpty() ? QStringLiteral("官网") : QStringLiteral("GitHub");
    return v;
}

bool showsListed(const ProjectView& view, const QString& cardTitle) {
    return view.id > 0 && cardTitle == view.name;
}

QString footerText(const QJsonObject& t) {
    return footerText(t, fmt::ago(textOf(t, "date")));
}

QString footerText(const QJsonObject& t, const QString& ago) {
    return ago + QStringLiteral(" · ") + QString::number(count(t, "views")) + QStringLiteral(" 浏览");
}

QString imageText(const QJsonValue& entry) {
    if (entry.isObject()) return json::str(entry.toObject(), QStringLiteral("url"));
    return json::text(entry);
}

QStringList images(const QJsonObject& t) {
    QStringList out;
    for (const QJsonValue& v : json::arr(t, QStringLiteral("images"))) out.append(imageText(v));
    return out;
}

ShareData shareData(const QJsonObject& t, const QString& site) {
    ShareData d;
    d.title = textOf(t, "title");
    d.text = fullSentences(textOf(t, "content"), 100);
    d.url = textOf(t, "url");
    const qint64 id = json::integer(t, QStringLiteral("id"));
    // The topic's own address is preferred. The fallback drops trailing slashes so that the join
    // has exactly one: a site ending in "//" with id 7 gives an address ending in "/?p=7".
    if (d.url.isEmpty()) {
        QString root = site;
        while (root.endsWith(QLatin1Char('/'))) root.chop(1);
        d.url = root + QStringLiteral("/?p=") + QString::number(id);
    }
    d.subtitle = textOf(json::obj(t, QStringLiteral("author")), "name") + QStringLiteral(" · ") +
                 boardOf(textOf(t, "board")).label;
    const QJsonArray pictures = json::arr(t, QStringLiteral("images"));
    if (!pictures.isEmpty()) d.image = imageText(pictures.first());
    d.kind = ShareKind::Topic;
    d.id = id;
    d.label = QStringLiteral("帖子");
    return d;
}

// The change shows before the server answers. With liked false and likes 5, the first tap returns
// seq 1, was false and likesBefore 5, and leaves liked true and likes 6 in the topic.
LikeTap LikeTracker::tap(QJsonObject& t) {
    LikeTap tap{++_seq, flag(t, "liked"), t.value(QLatin1String("likes"))};
    t.insert(QStringLiteral("liked"), !tap.was);
    t.insert(QStringLiteral("likes"), double(count(t, "likes") + (tap.was ? -1 : 1)));
    return tap;
}

// After a second tap _seq is 2, so the answer to the tap with seq 1 is dropped and cannot undo
// what the later tap shows. Fields absent from the answer keep the value that tap() guessed.
bool LikeTracker::answered(const LikeTap& tap, QJsonObject& t, const QJsonObject& answer) const {
    if (tap.seq != _seq) return false;
    if (answer.contains(QLatin1String("liked")))
        t.insert(QStringLiteral("liked"), answer.value(QLatin1String("liked")));
    if (answer.contains(QLatin1String("likes")))
        t.insert(QStringLiteral("likes"), answer.value(QLatin1String("likes")));
    return true;
}

bool LikeTracker::failed(const LikeTap& tap, QJsonObject& t) const {
    if (tap.seq != _seq) return false;
    t.insert(QStringLiteral("liked"), tap.was);
    // An undefined value means the field was missing, so it is taken out again instead of being
    // written as a value.
    if (tap.likesBefore.isUndefined())
        t.remove(QStringLiteral("likes"));
    else
        t.insert(QStringLiteral("likes"), tap.likesBefore);
    return true;
}

// The first watched tick only starts the clock. Started at 10000 ms, a tick at 11999 gives 1999 /
// 1000 = 1 and false, one at 12000 gives 2 and true. Later ticks stay true until the watching
// breaks off.
bool ViewWatch::tick(bool watched, qint64 nowMs) {
    if (!watched) {
        _since.reset();
        return false;
    }
    if (!_since) _since = nowMs;
    return (nowMs - *_since) / 1000 >= 2;
}

// The order here is the order of the rows. A stranger gets Copy and Report, the author without
// moderator rights Copy, Edit and Delete, and a moderator on someone else's topic all six.
QList<ActionRow> actions(const QJsonObject& t) {
    const bool mine = flag(t, "mine");
    const bool mod = flag(t, "can_mod");
    QList<ActionRow> out{{Action::Copy, QStringLiteral("link"), QStringLiteral("复制帖子链接")}};
    if (mine || mod) out.append({Action::Edit, QStringLiteral("pen"), QStringLiteral("编辑帖子")});
    if (mod) {
        out.append({Action::Pin, QStringLiteral("trophy"),
                    flag(t, "pinned") ? QStringLiteral("取消置顶") : QStringLiteral("置顶")});
        out.append({Action::Digest, QStringLiteral("spark"),
                    flag(t, "digest") ? QStringLiteral("取消精华") : QStringLiteral("设为精华")});
    }
    if (mine || mod) out.append({Action::Delete, QStringLiteral("shield"), QStringLiteral("删除帖子")});
    if (!mine) out.append({Action::Report, QStringLiteral("bulb"), QStringLiteral("举报")});
    return out;
}

QString copyText(const QJsonObject& t) {
    return textOf(t, "title") + QLatin1Char(' ') + textOf(t, "url");
}

QJsonArray imageLines(const QString& field) {
    QJsonArray out;
    for (const QString& line : field.split(QLatin1Char('\n'))) {
        const QString s = line.trimmed();
        if (!s.isEmpty()) out.append(s);
    }
    return out;
}

QString imageField(const QJsonObject& t) {
    return images(t).join(QLatin1Char('\n'));
}

QJsonObject editBody(const QString& title, const QString& content, const QString& imageField,
                     const std::optional<QString>& board) {
    QJsonObject body{{QStringLiteral("title"), title.trimmed()},
                     {QStringLiteral("content"), content.trimmed()},
                     {QStringLiteral("images"), imageLines(imageField)}};
    if (board) body.insert(QStringLiteral("board"), board->trimmed());
    return body;
}

// Any action other than Pin is handled as Digest, so callers should pass just these two.
QJsonObject modBody(const QJsonObject& t, Action action) {
    if (action == Action::Pin) return {{QStringLiteral("pin"), flag(t, "pinned") ? 0 : 1}};
    return {{QStringLiteral("digest"), flag(t, "digest") ? 0 : 1}};
}

const QStringList& reportReasons() {
    static const QStringList reasons = {QStringLiteral("广告引流"), QStringLiteral("色情低俗"),
                                        QStringLiteral("违法违规"), QStringLiteral("人身攻击"),
                                        QStringLiteral("侵权盗版"), QStringLiteral("虚假 / 失效链接"),
                                        QStringLiteral("其他")};
    return reasons;
}

QString reportText(const QString& reason, const QString& note) {
    const QString n = note.trimmed();
    return n.isEmpty() ? reason : reason + QStringLiteral("：") + n;
}

QList<Piece> richPieces(const QString& text) {
    // Group 1 takes part only in the link branch, which is how the loop tells a link from a tag. A
    // tag needs 1 to 20 characters after "#", so a lone "#" stays plain text and a 21st character
    // falls into the next piece.
    static const QRegularExpression pattern(
        QStringLiteral("(https?://[^\\s，。！？）)\\]】]+)|#[^\\s#，。！？,.!?]{1,20}"),
        QRegularExpression::UseUnicodePropertiesOption);
    QList<Piece> out;
    qsizetype at = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > at) out.append({Piece::Plain, text.mid(at, m.capturedStart() - at)});
        out.append({m.capturedLength(1) > 0 ? Piece::Link : Piece::Tag, m.captured(0)});
        at = m.capturedEnd();
    }
    if (at < text.size()) out.append({Piece::Plain, text.mid(at)});
    return out;
}

QStringList graphemes(const QString& text) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype to = finder.position();
        if (to > from) out.append(text.mid(from, to - from));
        from = to;
    }
    return out;
}

// A k beyond the list takes everything. With "a", " " and "b" and k = 2 the head "a " loses its
// space before the ellipsis is added.
QString foldedText(const QStringList& chars, int k) {
    QString head;
    for (int i = 0; i < k && i < chars.size(); ++i) head += chars.at(i);
    while (!head.isEmpty() && head.back().isSpace()) head.chop(1);
    return head + QStringLiteral("…\u00A0");
}

// A binary search. Rounding mid up is what ends the loop: with lo 3 and hi 4, rounding down would
// test 3 for ever. For n = 5 and fits true up to 3 it tests 3, then 4, and returns 3.
int longestFit(int n, const std::function<bool(int)>& fits) {
    int lo = 0, hi = n;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

}  // namespace topic
