// The community's members: the active-members strip, a member's profile and the apps of the
// catalogue a member submitted. Avatars are drawn here, once per member.
#include "demo/members.h"

#include "demo/catalog.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QMap>
#include <QPainter>

#include <mutex>

namespace dev {

namespace {

QByteArray avatarPng(const Member& m) {
    QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromHsv(m.hue, 90, 250));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv(m.hue, 170, 215));
    p.drawEllipse(QRectF(44, 26, 72, 72));
    p.drawEllipse(QRectF(18, 108, 124, 110));
    p.setPen(QColor(255, 255, 255));
    QFont font;
    font.setPixelSize(44);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(44, 26, 72, 72), Qt::AlignCenter, QString::fromUtf8(m.name).left(1));
    p.end();
    return pngBytes(image);
}

struct Avatars {
    std::mutex mutex;
    QMap<qint64, QByteArray> byId;
};

Response notFound() {
    return Response::error(404, QStringLiteral("用户不存在"));
}

}  // namespace

const QList<Member>& members() {
    static const QList<Member> list = {
        {2, "小蓝鲸", "白天写代码，晚上折腾开源软件。喜欢把好用的工具分享给大家，已经推荐了六款上架的应用。",
         205},
        {101, "阿泽", "摄影爱好者，修图用 darktable 和 GIMP，偶尔写写使用心得。", 28},
        {102, "程序员老王", "十年后端老兵，目标是把家里所有电脑都换成开源软件。", 120},
        {103, "momo", "大二学生，在学 Python，遇到问题就来社区问问。", 330},
        {104, "Kiki", "UI 设计师，Krita 和 Inkscape 重度用户。", 290},
        {105, "开源爱好者", "", 160},
        {106, "Linux新手", "刚从 Windows 换到 Ubuntu，正在一点点适应。", 45},
        {107, "阿杰", "玩游戏也做剪辑，录屏软件试过一大堆。", 0},
        {108, "小鹿", "喜欢整理桌面和效率工具，笔记用 Logseq。", 180},
    };
    return list;
}

const Member* member(qint64 id) {
    for (const Member& m : members())
        if (m.id == id) return &m;
    return nullptr;
}

QString memberAvatar(const Request& request, qint64 id) {
    return QStringLiteral("http://%1/member-avatars/%2.png").arg(request.header("Host")).arg(id);
}

QJsonObject memberRecord(const Request& request, const Member& m) {
    QJsonObject record{
        {"id", m.id}, {"name", QString::fromUtf8(m.name)}, {"avatar", memberAvatar(request, m.id)}};
    if (*m.bio) record.insert("bio", QString::fromUtf8(m.bio));
    return record;
}

namespace {

const DemoArea area("members", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;
    server.demoRoute("GET", "/members/active", [](const Request& r) {
        QJsonArray items;
        for (const Member& m : members()) items.append(memberRecord(r, m));
        return Response::json(QJsonObject{{"items", items}});
    });
    server.demoRoute("GET", "/members/([0-9]+)/profile", [s](const Request& r) {
        const qint64 id = r.captures.value(0).toLongLong();
        if (const Member* m = member(id)) return Response::json(memberRecord(r, *m));
        // Everyone with an account has a page too.
        const auto user = s->user(id);
        if (!user) return notFound();
        QJsonObject record{{"id", user->id},
                           {"name", user->displayName.isEmpty() ? user->name : user->displayName},
                           {"avatar", user->avatar}};
        if (!user->bio.isEmpty()) record.insert("bio", user->bio);
        return Response::json(record);
    });
    server.demoRoute("GET", "/members/([0-9]+)/works", [s](const Request& r) {
        const qint64 id = r.captures.value(0).toLongLong();
        if (!member(id) && !s->user(id)) return notFound();
        Catalog& catalog = catalogOf(*s);
        QJsonArray items;
        {
            std::lock_guard g(s->mutex());
            catalog.ensureLoaded();
            for (const QJsonValue& v : catalog.index()) {
                const QJsonObject card = v.toObject();
                if (card.value("submitted_by").toObject().value("id").toInteger() == id) items.append(card);
            }
        }
        return Response::json(QJsonObject{{"items", items}, {"pages", 1}, {"total", items.size()}});
    });
    auto avatars = st.area<Avatars>(QStringLiteral("member-avatars"));
    server.demoRouteRaw("GET", "/member-avatars/([0-9]+)\\.png", [avatars](const Request& r) {
        const Member* m = member(r.captures.value(0).toLongLong());
        if (!m) return Response::error(404, QStringLiteral("没有这个图片"));
        std::lock_guard g(avatars->mutex);
        auto it = avatars->byId.find(m->id);
        if (it == avatars->byId.end()) it = avatars->byId.insert(m->id, avatarPng(*m));
        Response answer = Response::text(*it, 200, "image/png");
        answer.withHeader("Cache-Control", "public, max-age=86400");
        return answer;
    });
});

}  // namespace

}  // namespace dev
