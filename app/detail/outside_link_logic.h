#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The netdisk provider key ("quark", "baidu", "aliyun", "123", "lanzou", "ctfile", "tianyi",
// "xunlei", "uc", "115") of the first host fragment of a fixed table found anywhere in the
// lower-cased address, or "".
QString diskKeyOfUrl(const QString& url);

// The same table matched against a host only: a host fragment when it is the host or the
// host ends in "." and the fragment; a name stem when the host's second-level label holds it.
// A fragment in the path or query never counts here.
QString diskKeyOfHost(const QString& host);

// The GitHub web host itself or one of its subdomains.
bool isGithubHost(const QString& host);

// What the leave-the-app sheet shows and may do for one address.
struct OutsideLink {
    QString address;  // trimmed
    QUrl url;         // invalid when the address does not parse
    QString host;     // parsed, lower case; "" when there is none
    QString diskKey;  // the provider the host belongs to, "" when none
    QString title;    // after "即将打开"
    // http(s) with a host: the only addresses the system launcher is handed.
    bool openable = false;
};

// None for a blank address. A given title (an empty one too) wins over the provider's name,
// then "GitHub", then "外部网页".
std::optional<OutsideLink> outsideLink(const QString& url, const std::optional<QString>& title);
