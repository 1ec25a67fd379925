#include "detail/ai.h"

#include "detail/ai_page.h"
#include "mascot/cat_talk.h"
#include "ui/navigator.h"

QCoro::Task<> openAi(QWidget* context, AiOptions options) {
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return;
    // Held until the route has closed.
    CatHide hidden;
    // Awaited apart.
    QCoro::Task<QVariant> shown = nav->push(new AiPage(std::move(options)), AiPage::transition());
    co_await std::move(shown);
}
