/*
 * Holds the fixed table of boards and finds a board by its key, with one row serving every key
 * that matches none.
 */
#include "community/topic_boards.h"

const QList<Board>& boards() {
    // Built once and kept for the whole run, so references handed out by boardOf stay valid.
    static const QList<Board> table = {
        {QStringLiteral("notice"), QStringLiteral("公告"), QStringLiteral("spark"), 0xFFFF6B5B},
        {QStringLiteral("project"), QStringLiteral("项目分享"), QStringLiteral("box"), 0xFF0B6BD8},
        {QStringLiteral("help"), QStringLiteral("求助问答"), QStringLiteral("bulb"), 0xFFE8A200},
        {QStringLiteral("exp"), QStringLiteral("使用心得"), QStringLiteral("pen"), 0xFF00A88F},
        {QStringLiteral("chat"), QStringLiteral("灌水闲聊"), QStringLiteral("chat"), 0xFFE85D9E},
        {QStringLiteral("feedback"), QStringLiteral("意见反馈"), QStringLiteral("smile"), 0xFF8B6CFF},
    };
    return table;
}

const Board& boardOf(const QString& key) {
    const QList<Board>& all = boards();
    for (const Board& b : all)
        if (b.key == key) return b;
    // Index 4 is the fifth row, "chat"; reordering the table would change the fallback.
    return all.at(4);
}
