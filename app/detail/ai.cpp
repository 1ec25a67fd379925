#include "detail/ai.h"

#include "ui/navigator.h"
#include "ui/placeholder_page.h"

QCoro::Task<> openAi(QWidget* context, AiOptions) {
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return;
    co_await nav->push(new PlaceholderPage(QStringLiteral("AI 找软件"), true));
}
