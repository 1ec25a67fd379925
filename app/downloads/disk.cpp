/*
 * Serves provider records from one fixed table, built on first use and looked up by exact id; an
 * id outside the table still yields a complete Disk, so callers need no failure path.
 */
#include "downloads/disk.h"

namespace {

constexpr QRgb kUnknownDiskColor = 0xFF8A8F98;

}  // namespace

const QList<Disk>& knownDisks() {
    static const QList<Disk> disks{
        {QStringLiteral("quark"), QStringLiteral("夸克网盘"), QStringLiteral("不限速，推荐"), 0xFF1E5BFF},
        {QStringLiteral("baidu"), QStringLiteral("百度网盘"), QString(), 0xFF2EA6F6},
        {QStringLiteral("aliyun"), QStringLiteral("阿里云盘"), QStringLiteral("不限速"), 0xFF6466F5},
        {QStringLiteral("123"), QStringLiteral("123 云盘"), QStringLiteral("免登录下载"), 0xFF5B7FF6},
        {QStringLiteral("lanzou"), QStringLiteral("蓝奏云"), QStringLiteral("免登录下载"), 0xFF1A9BFF},
        {QStringLiteral("tianyi"), QStringLiteral("天翼云盘"), QString(), 0xFF2E9BFF},
        {QStringLiteral("xunlei"), QStringLiteral("迅雷云盘"), QString(), 0xFF2A74F0},
        {QStringLiteral("uc"), QStringLiteral("UC 网盘"), QString(), 0xFFFF7A12},
        {QStringLiteral("ctfile"), QStringLiteral("城通网盘"), QString(), 0xFF1E7BF5},
        {QStringLiteral("115"), QStringLiteral("115 网盘"), QString(), 0xFF1F4A8C},
    };
    return disks;
}

// The comparison is case-sensitive and the result is a copy. "Quark" misses "quark" and comes back
// with id and name both "Quark", an empty tagline and the grey colour.
Disk diskOf(const QString& id) {
    for (const Disk& d : knownDisks()) {
        if (d.id == id) return d;
    }
    return Disk{id, id, QString(), kUnknownDiskColor};
}
