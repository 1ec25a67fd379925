#include "detail/outside_link_logic.h"

#include "downloads/disk.h"
#include "platform/url_launcher.h"

#include <QStringList>

namespace {

const QString kGithubHost = QStringLiteral("github.com");

struct Fragment {
    const char* text;
    const char* key;
    bool stem;  // a name stem rather than a whole host name
};

// In this order the first fragment found decides.
constexpr Fragment kFragments[] = {
    {"pan.quark.cn", "quark", false},
    {"pan.baidu.com", "baidu", false},
    {"alipan.com", "aliyun", false},
    {"aliyundrive.com", "aliyun", false},
    {"123pan", "123", true},
    {"123684.com", "123", false},
    {"123865.com", "123", false},
    {"lanzou", "lanzou", true},
    {"lanzn", "lanzou", true},
    {"ctfile.com", "ctfile", false},
    {"474b.com", "ctfile", false},
    {"cloud.189.cn", "tianyi", false},
    {"pan.xunlei.com", "xunlei", false},
    {"drive.uc.cn", "uc", false},
    {"115.com", "115", false},
};

bool hostHolds(const QString& host, const Fragment& f) {
    const QString text = QString::fromLatin1(f.text);
    if (!f.stem) return host == text || host.endsWith(QLatin1Char('.') + text);
    const QStringList labels = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return labels.size() >= 2 && labels.at(labels.size() - 2).contains(text);
}

}  // namespace

QString diskKeyOfUrl(const QString& url) {
    const QString lower = url.toLower();
    for (const Fragment& f : kFragments)
        if (lower.contains(QLatin1String(f.text))) return QString::fromLatin1(f.key);
    return {};
}

QString diskKeyOfHost(const QString& host) {
    const QString h = host.toLower();
    if (h.isEmpty()) return {};
    for (const Fragment& f : kFragments)
        if (hostHolds(h, f)) return QString::fromLatin1(f.key);
    return {};
}

// "gist.github.com" passes, "notgithub.com" fails for want of the dot.
bool isGithubHost(const QString& host) {
    const QString h = host.toLower();
    return h == kGithubHost || h.endsWith(QLatin1Char('.') + kGithubHost);
}

std::optional<OutsideLink> outsideLink(const QString& url, const std::optional<QString>& title) {
    OutsideLink link;
    link.address = url.trimmed();
    if (link.address.isEmpty()) return std::nullopt;
    // Pasted links carry spaces and quotes (a netdisk's "?pwd=ab cd"); tolerant parsing
    // encodes them, and the scheme and host are checked as for any address.
    const QUrl parsed(link.address, QUrl::TolerantMode);
    if (parsed.isValid()) {
        link.url = parsed;
        link.host = parsed.host().toLower();
    }
    // The heading names the host the address really leads to, never a look-alike in its path.
    link.diskKey = diskKeyOfHost(link.host);
    if (title)
        link.title = *title;
    else if (!link.diskKey.isEmpty())
        link.title = diskOf(link.diskKey).name;
    else if (isGithubHost(link.host))
        link.title = QStringLiteral("GitHub");
    else
        link.title = QStringLiteral("外部网页");
    link.openable = UrlLauncher::isWebAddress(link.url);
    return link;
}
