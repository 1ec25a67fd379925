#include "pages/ai.h"

#include "pages/placeholder_page.h"
#include "widgets/navigator.h"

QCoro::Task<> openAi(QWidget* context, AiOptions) {
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return;
    co_await nav->push(new PlaceholderPage(QStringLiteral("AI 找软件"), true));
}
