#pragma once

#include "demo/demo.h"

#include <QByteArray>
#include <QString>

// The update offer of the demo backend (the "/config" answer) and its package.
namespace dev {

struct UpdateDemo {
    QString latest = QStringLiteral("2.3.0");
    QString minimum;  // "" = no minimum
    QString notes = QStringLiteral(
        "- 下载管理：断点续传后自动校验文件\n"
        "- 更新包改用 SHA-256 校验，更安全\n"
        "* 修复深色模式下部分标签看不清的问题\n"
        "• 搜索结果支持按最近更新排序\n"
        "\n"
        "优化启动速度，减少首页白屏时间");
    QString url;     // "" = the demo package on this server
    QString sha256;  // "" with url "" = the demo package's digest
    // The installer build; when it is set, the offer names it in place of the ZIP.
    QString installerUrl;
    QString installerSha256;
    QByteArray package;  // the demo package, made on first use
};

// The update state of a demo server (under its lock).
UpdateDemo& updateOf(DemoState& state);

// A ZIP of a tiny program folder "Brivane-<version>/" holding the program "brivane" and a
// README, made with the system's zip tool. Empty when it cannot be made.
QByteArray makeDemoUpdatePackage(const QString& version);

}  // namespace dev
