// The catalogue's cards at the window widths people use, on the demo backend: app names of
// up to sixteen characters are never cut, and no two text parts of a card overlap.

#include "catalog/cards.h"
#include "catalog/home.h"
#include "catalog/lists.h"
#include "catalog/lists_state.h"
#include "catalog/search.h"
#include "detail/ai_found.h"
#include "detail/ai_page.h"
#include "detail/detail.h"
#include "shell/shell_side.h"
#include "support/demo_screen.h"
#include "support/ui_support.h"
#include "ui/elided_label.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

namespace {

constexpr int kLongestWholeName = 16;

enum class Screen { Home, List, Detail };

// The first screenful of cards of a screen, once its data came.
QList<QWidget*> cardsOf(QWidget* page) {
    QList<QWidget*> out;
    for (AppRow* row : page->findChildren<AppRow*>())
        if (row->isVisibleTo(page) && row->width() > 0) out << row;
    return out;
}

// What is wrong with one card: a name cut that should be whole, a text running out of the
// card, or two texts on each other.
QString faultOf(QWidget* card) {
    QList<ElidedLabel*> labels;
    for (ElidedLabel* l : card->findChildren<ElidedLabel*>())
        if (l->isVisibleTo(card) && !l->text().isEmpty() && l->width() > 0) labels << l;
    for (ElidedLabel* l : std::as_const(labels)) {
        if (l->objectName() == QStringLiteral("resourceTitle") && l->text().size() <= kLongestWholeName &&
            l->isElided())
            return QStringLiteral("cut name: ") + l->text();
    }
    const auto box = [card](ElidedLabel* l) { return QRect(l->mapTo(card, QPoint(0, 0)), l->size()); };
    for (ElidedLabel* l : std::as_const(labels))
        if (!card->rect().contains(box(l))) return QStringLiteral("outside its card: ") + l->text();
    for (int i = 0; i < labels.size(); ++i)
        for (int j = i + 1; j < labels.size(); ++j)
            if (box(labels[i]).intersects(box(labels[j])))
                return QStringLiteral("overlap: %1 / %2").arg(labels[i]->text(), labels[j]->text());
    return {};
}

}  // namespace

class TestWidths : public bvtest::DemoScreenTest {
    Q_OBJECT

    bool startSignedIn() const override { return false; }

private Q_SLOTS:
    void cardsHold_data() {
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("window");
        for (const auto& [name, screen] : {std::pair{"home", Screen::Home}, std::pair{"list", Screen::List},
                                           std::pair{"similar apps", Screen::Detail}})
            for (int window : {960, 1000, 1180, 1600})
                QTest::addRow("%s at %d", name, window) << int(screen) << window;
    }
    void cardsHold() {
        QFETCH(int, screen);
        QFETCH(int, window);
        // The content pane beside the open side panel.
        bvtest::ToastPane pane(QSize(window - ShellSidePanel::kExpandedWidth, window >= 1600 ? 1000 : 760));
        QWidget* page = nullptr;
        switch (Screen(screen)) {
            case Screen::Home:
                // The home the program carries with it, which the demo's own opens with.
                server().route("GET", "/home",
                               [](const dev::Request&) { return dev::Response::error(503, "稍后再试"); });
                page = new HomePage;
                break;
            case Screen::List:
                page = new AppListPage(QStringLiteral("新上架"), {});
                break;
            case Screen::Detail:
                page = new DetailPage(1102);
                break;
        }
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(cardsOf(page).size() >= 3);
        // Rebuilt parts go and come with the posted events; the cards are read once they are still.
        // Cards still entering or taking a new width settle first; a fault that stays is real.
        QString fault;
        const auto allHold = [&] {
            for (QWidget* card : cardsOf(page))
                if (fault = faultOf(card); !fault.isEmpty()) return false;
            return true;
        };
        QTRY_VERIFY2(allHold(), qPrintable(fault));
    }

    // The assistant's result card, opened, in the side panel from its narrowest on, and in
    // the bubble of the narrow window.
    void resultCardHolds_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("bubble") << 300;
        QTest::newRow("narrowest side panel") << AiPage::kSidePanelNarrowest - 40;
        QTest::newRow("wide side panel") << 420;
    }
    void resultCardHolds() {
        QFETCH(int, width);
        // The apps of the demo's newest list, as the assistant would name them.
        bvtest::Pane pane(QSize(width + 40, 900));
        auto* list = new AppListPage(QStringLiteral("新上架"), {});
        pane.nav->push(list, noTransition());
        QTRY_VERIFY(list->state()->rows().size() >= 6);
        QJsonArray apps;
        for (const QJsonObject& a : list->state()->rows().mid(0, 6)) apps.append(a);
        pane.nav->pop();
        auto* card = new AiFound(apps, {}, pane.root);
        card->setGeometry(0, 0, width, card->heightForWidth(width));
        card->show();
        card->_toggle();
        QTRY_VERIFY(card->isOpen() && cardsOf(card).size() >= 3);
        card->resize(width, card->heightForWidth(width));
        for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
        for (QWidget* row : cardsOf(card)) {
            const QString fault = faultOf(row);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }

    // The search overlay's result rows over the content pane at each window width.
    void searchResultsHold_data() {
        QTest::addColumn<int>("window");
        for (int window : {960, 1000, 1180, 1600}) QTest::addRow("%d", window) << window;
    }
    void searchResultsHold() {
        QFETCH(int, window);
        // Without the backend the search looks through the catalogue the program carries.
        server().route("GET", "/apps",
                       [](const dev::Request&) { return dev::Response::error(503, "稍后再试"); });
        bvtest::Pane pane(QSize(window - ShellSidePanel::kExpandedWidth, 760));
        openSearch(pane.root);
        auto* overlay = qobject_cast<SearchOverlay*>(pane.nav->top());
        QVERIFY(overlay);
        QTest::keyClicks(overlay->box(), "o");
        QTest::keyClick(overlay->box(), Qt::Key_Return);
        const auto rows = [overlay] {
            QList<QWidget*> out;
            for (QWidget* w : overlay->findChildren<QWidget*>(QStringLiteral("searchResult")))
                if (w->isVisibleTo(overlay) && w->width() > 0) out << w;
            return out;
        };
        QTRY_VERIFY(rows().size() >= 3);
        QString fault;
        const auto allHold = [&] {
            for (QWidget* row : rows()) {
                // The row's first text is the app's name.
                auto* name = row->findChild<ElidedLabel*>();
                if (name && name->text().size() <= kLongestWholeName && name->isElided()) {
                    fault = QStringLiteral("cut name: ") + name->text();
                    return false;
                }
                if (fault = faultOf(row); !fault.isEmpty()) return false;
            }
            return true;
        };
        QTRY_VERIFY2(allHold(), qPrintable(fault));
    }
};

QTEST_MAIN(TestWidths)
#include "test_widths.moc"
