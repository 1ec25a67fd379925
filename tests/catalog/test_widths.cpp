// The catalogue's cards at the window widths people use, on the demo backend: app names of
// up to sixteen characters are never cut, and no two text parts of a card overlap.

#include "catalog/cards.h"
#include "catalog/lists.h"
#include "detail/detail.h"
#include "shell/shell_side.h"
#include "support/demo_screen.h"
#include "support/ui_support.h"
#include "ui/elided_label.h"

#include <QScrollArea>
#include <QTest>

namespace {

constexpr int kLongestWholeName = 16;

enum class Screen { List, Detail };

// The first screenful of cards of a screen, once its data came.
QList<QWidget*> cardsOf(QWidget* page) {
    QList<QWidget*> out;
    for (AppRow* row : page->findChildren<AppRow*>())
        if (row->isVisibleTo(page) && row->width() > 0) out << row;
    return out;
}

// What is wrong with one card: a name cut that should be whole, or two texts on each other.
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
        for (const auto& [name, screen] :
             {std::pair{"list", Screen::List}, std::pair{"similar apps", Screen::Detail}})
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
        for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
        for (QWidget* card : cardsOf(page)) {
            const QString fault = faultOf(card);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }
};

QTEST_MAIN(TestWidths)
#include "test_widths.moc"
