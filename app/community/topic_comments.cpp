#include "community/topic_comments.h"

#include "ui/toast.h"

void commentSheet(QWidget* context, QJsonObject, std::function<void(int)>) {
    toast(context, QStringLiteral("评论区马上就来"));
}
