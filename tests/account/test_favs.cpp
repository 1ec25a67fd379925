// Favourites: the local folders (kept in order, per account), the filter, the moves through
// the folder dialog, the two comparison picks and the comparison itself.
#include "account/favs.h"
#include "account/favs_logic.h"
#include "core/api.h"
#include "core/json.h"
#include "core/prefs.h"
#include "shell/feature_routes.h"
#include "support/gateway.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/check_box.h"
#include "ui/fields.h"
#include "ui/sheet.h"

#include <QJsonArray>
#include <QLineEdit>

using namespace bvtest;

namespace {

QJsonObject app(qint64 id, const QString& title) {
    return QJsonObject{{"id", double(id)}, {"title", title}};
}

QStringList chipLabels(FavsPage* page) {
    QStringList out;
    for (PickChip* c : page->chips()) out << c->labelWidget()->text();
    return out;
}

QList<QWidget*> entries(FavsPage* page) {
    QList<QWidget*> out;
    // A rebuilt list hides its old entries; the new ones show at the next turn.
    for (auto* w : page->findChildren<QWidget*>(QStringLiteral("favEntry")))
        if (!(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))) out << w;
    return out;
}

}  // namespace

class TestFavs : public QObject {
    Q_OBJECT
    GatewayPerTest _gateway;
    std::unique_ptr<ToastPane> _pane;

    dev::DevServer& server() { return _gateway.backend->server(); }

    // The page opened on the pane, once the backend's list is in.
    FavsPage* openPage(int expected) {
        auto* page = new FavsPage;
        _pane->nav->push(page, noTransition());
        waitFor([&] { return int(entries(page).size()) == expected; });
        return page;
    }

    // Answers the folder dialog of the entry at `index`: types the name and saves, or taps
    // the named chip, or cancels ("" with cancel).
    void moveEntry(FavsPage* page, int index, const QString& name, bool cancel = false) {
        QWidget* entry = entries(page).value(index);
        QVERIFY(entry);
        tap(child(entry, "favMove"));
        QTRY_VERIFY(_pane->inSheet("folderDialog"));
        if (cancel) {
            tap(_pane->inSheet("folderCancel"));
        } else {
            auto* field = qobject_cast<Field*>(_pane->inSheet("folderName"));
            field->setText(name);
            tap(_pane->inSheet("folderSave"));
        }
        QTRY_VERIFY(!_pane->sheet());
    }

    QString stored() { return Api::I().prefs().getString(QStringLiteral("bv_folders_1")); }

private Q_SLOTS:
    void initTestCase() {
        initTestEnvironment();
        installFeatureRoutes();
    }
    void init() {
        timescale::set(0);
        QVERIFY(_gateway.start(TestBackend::WithDemo));
        QVERIFY(apitest::signInDemo(*_gateway.backend));
        QCOMPARE(json::text(Api::I().user()->value("id")), QStringLiteral("1"));
        _pane = std::make_unique<ToastPane>(QSize(1000, 760));
    }
    void cleanup() {
        _pane.reset();
        timescale::set(1);
        _gateway.stop();
    }
    void cleanupTestCase() { Api::resetForTests(); }

    void storedFolders_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("first occurrence order")
            << R"({"97":"影音","42":"工具","7":"影音"})" << QStringList{"影音", "工具"}
            << R"({"97":"影音","42":"工具","7":"影音"})";
        QTest::newRow("absent") << "" << QStringList{} << "{}";
        QTest::newRow("a list") << R"(["工具"])" << QStringList{} << "{}";
        QTest::newRow("not JSON") << "工具" << QStringList{} << "{}";
        QTest::newRow("values that are no text")
            << R"({"1":"工具","2":3,"3":{"a":"b"},"4":null})" << QStringList{"工具"} << R"({"1":"工具"})";
        // Written without a raw string: moc misreads escapes inside one.
        const QString escaped = "{\"5\":\"a\\\"b\\\\c\",\"6\":\"Z\"}";
        QTest::newRow("escapes kept") << escaped << QStringList{"a\"b\\c", "Z"} << escaped;
        QTest::newRow("key written twice")
            << R"({"2":"甲","1":"乙","2":"丙"})" << QStringList{"丙", "乙"} << R"({"2":"丙","1":"乙"})";
    }
    void storedFolders() {
        QFETCH(QString, stored);
        QFETCH(QStringList, names);
        QFETCH(QString, encoded);
        const favs::Folders folders = favs::Folders::read(stored);
        QCOMPARE(folders.names(), names);
        QCOMPARE(folders.encode(), encoded);
    }

    // Moves keep an app's place; the last app leaving a folder takes the folder with it;
    // the reserved names change nothing.
    void foldersChange() {
        favs::Folders f = favs::Folders::read(R"({"42":"工具","97":"影音"})");
        QCOMPARE(favs::moveTo(f, "42", "下载"), favs::Move::Set);
        QCOMPARE(f.names(), (QStringList{"下载", "影音"}));
        QCOMPARE(favs::moveTo(f, "97", ""), favs::Move::Cleared);
        QCOMPARE(f.names(), QStringList{"下载"});
        QCOMPARE(f.folderOf(app(97, "b")), favs::kUngrouped);
        for (const QString& reserved : {favs::kAll, favs::kUngrouped}) {
            QCOMPARE(favs::moveTo(f, "42", reserved), favs::Move::Refused);
            QCOMPARE(f.encode(), QString(R"({"42":"下载"})"));
        }
    }

    void keysPerAccount() {
        QCOMPARE(favs::folderKey(QJsonObject{{"id", 7}}), QStringLiteral("bv_folders_7"));
        QCOMPARE(favs::folderKey(QJsonObject{{"id", "12"}}), QStringLiteral("bv_folders_12"));
        QCOMPARE(favs::folderKey(std::nullopt), QStringLiteral("bv_folders_null"));
        QCOMPARE(favs::idText(app(42, "a")), QStringLiteral("42"));
    }

    void comparisonColumn_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QStringList>("lines");  // platforms, downloads, stars
        QTest::newRow("all there") << obj("{'os':['windows','macos'],'downloads':1234,'stars':'1.2万'}")
                                   << QStringList{"平台：windows / macos", "下载：1234", "Star：1.2万"};
        QTest::newRow("missing") << obj("{'title':'x'}") << QStringList{"平台：", "下载：—", "Star：—"};
        QTest::newRow("null and big") << obj("{'os':[],'downloads':null,'stars':1530000}")
                                      << QStringList{"平台：", "下载：—", "Star：1530000"};
    }
    void comparisonColumn() {
        QFETCH(QJsonObject, record);
        QFETCH(QStringList, lines);
        const favs::Column c = favs::column(record);
        QCOMPARE((QStringList{c.platforms, c.downloads, c.stars}), lines);
    }

    // Moving into "工具" while "影音" is shown stores the change and shows everything; the
    // folder whose last app left is gone; blanks around a name are dropped; an empty name
    // goes back to "未分组".
    void movesThroughTheDialog() {
        FavsPage* page = openPage(8);
        QCOMPARE(page->key(), QStringLiteral("bv_folders_1"));
        QCOMPARE(chipLabels(page), (QStringList{"全部", "未分组"}));

        moveEntry(page, 0, QStringLiteral("  影音 "));
        QTRY_COMPARE(stored(), QString(R"({"1138":"影音"})"));
        QCOMPARE(chipLabels(page), (QStringList{"全部", "未分组", "影音"}));
        QCOMPARE(child<PillBtn>(entries(page).at(0), "favMove")->label(), QStringLiteral("影音"));
        QCOMPARE(child<PillBtn>(entries(page).at(1), "favMove")->label(), QStringLiteral("移入收藏夹"));

        page->select(QStringLiteral("未分组"));
        QTRY_COMPARE(entries(page).size(), 7);
        page->select(QStringLiteral("影音"));
        QTRY_COMPARE(entries(page).size(), 1);
        QVERIFY(page->chips().at(2)->isSelected());

        moveEntry(page, 0, QStringLiteral("工具"));
        QTRY_COMPARE(page->selected(), favs::kAll);
        QTRY_COMPARE(stored(), QString(R"({"1138":"工具"})"));
        QCOMPARE(chipLabels(page), (QStringList{"全部", "未分组", "工具"}));
        QTRY_COMPARE(entries(page).size(), 8);

        moveEntry(page, 0, QString());
        QTRY_COMPARE(stored(), QStringLiteral("{}"));
        QCOMPARE(chipLabels(page), (QStringList{"全部", "未分组"}));
    }

    // A folder chip in the dialog answers at once; cancelling and reserved names change
    // nothing, the latter with a toast.
    void dialogChoices() {
        FavsPage* page = openPage(8);
        moveEntry(page, 0, QStringLiteral("工具"));
        QTRY_COMPARE(stored(), QString(R"({"1138":"工具"})"));
        tap(child(entries(page).at(2), "favMove"));
        QTRY_VERIFY(_pane->inSheet("folderChoice"));
        tap(_pane->inSheet("folderChoice"));
        QTRY_VERIFY(!_pane->sheet());
        QTRY_COMPARE(stored(), QString(R"({"1138":"工具","1112":"工具"})"));

        moveEntry(page, 1, QString(), true);
        QTRY_COMPARE(stored(), QString(R"({"1138":"工具","1112":"工具"})"));
        moveEntry(page, 1, QStringLiteral("全部"));
        QTRY_COMPARE(_pane->toasts.size(), 1);
        moveEntry(page, 1, QStringLiteral(" 未分组 "));
        QTRY_COMPARE(_pane->toasts, (QStringList{"请换一个收藏夹名称", "请换一个收藏夹名称"}));
        QTRY_COMPARE(stored(), QString(R"({"1138":"工具","1112":"工具"})"));
    }

    // The folders stay with the account that was signed in when the page opened.
    void foldersFollowTheAccountOfTheOpening() {
        Api::I().prefs().setString(QStringLiteral("bv_folders_2"), QStringLiteral(R"({"1101":"别人的"})"));
        FavsPage* page = openPage(8);
        QVERIFY(apitest::signInDemo(*_gateway.backend, dev::kDemoAdmin));
        moveEntry(page, 0, QStringLiteral("工具"));
        QTRY_COMPARE(stored(), QString(R"({"1138":"工具"})"));
        QCOMPARE(Api::I().prefs().getString(QStringLiteral("bv_folders_2")), QString(R"({"1101":"别人的"})"));
    }

    // Two picks disable the other boxes and enable the title's button; the picks stay when
    // the filter hides them; the comparison shows both in pick order.
    void comparison() {
        FavsPage* page = openPage(8);
        PillBtn* compare = page->compareButton();
        QCOMPARE(compare->label(), QStringLiteral("对比 0/2"));
        QVERIFY(!compare->isEnabled());
        const auto box = [page](int i) { return child<CheckBox>(entries(page).at(i), "favCompare"); };
        tap(box(3));
        QTRY_COMPARE(compare->label(), QStringLiteral("对比 1/2"));
        QVERIFY(!compare->isEnabled());
        tap(box(1));
        QTRY_COMPARE(compare->label(), QStringLiteral("对比 2/2"));
        QVERIFY(compare->isEnabled());
        QTRY_VERIFY(box(1)->isChecked() && box(3)->isChecked());
        for (int i : {0, 2, 4, 5, 6, 7}) QVERIFY(!box(i)->isEnabled());
        QVERIFY(box(1)->isEnabled() && box(3)->isEnabled());
        tap(box(0));
        QCOMPARE(page->picks().size(), 2);

        tap(box(3));
        QTRY_COMPARE(compare->label(), QStringLiteral("对比 1/2"));
        for (int i = 0; i < 8; ++i) QVERIFY(box(i)->isEnabled());
        tap(box(6));
        QTRY_COMPARE(page->picks().size(), 2);

        // The picks outlive a filter that hides them and a move.
        moveEntry(page, 0, QStringLiteral("工具"));
        QTRY_COMPARE(stored(), QString(R"({"1138":"工具"})"));
        page->select(QStringLiteral("工具"));
        QTRY_COMPARE(entries(page).size(), 1);
        QCOMPARE(page->picks().size(), 2);
        QVERIFY(compare->isEnabled());

        tap(compare);
        QTRY_VERIFY(_pane->inSheet("compareDialog"));
        QStringList titles;
        for (auto* l : _pane->sheet()->findChildren<ElidedLabel*>(QStringLiteral("compareTitle")))
            titles << l->text();
        QCOMPARE(titles, (QStringList{"VLC media player", "qBittorrent"}));
        QStringList downloads;
        for (auto* l : _pane->sheet()->findChildren<ElidedLabel*>(QStringLiteral("compareDownloads")))
            downloads << l->text();
        QCOMPARE(downloads, (QStringList{"下载：982000", "下载：764000"}));

        // The detail page opens above the dialog, which stays under it.
        SheetPage* dialog = _pane->sheet();
        tap(dialog->findChildren<PillBtn*>(QStringLiteral("compareOpen")).first());
        QTRY_VERIFY(_pane->nav->top() != dialog);
        _pane->nav->pop();
        QTRY_COMPARE(_pane->nav->top(), dialog);
        tap(_pane->inSheet("compareClose"));
        QTRY_COMPARE(_pane->nav->top(), page);
    }

    // A failed load shows its text when nothing was shown; a cached copy stays silently.
    void failedLoads() {
        server().script("GET", "^/me/favorites$",
                        dev::Response::error(500, QStringLiteral("服务器开小差了")));
        auto* page = new FavsPage;
        _pane->nav->push(page, noTransition());
        QTRY_VERIFY(child<Empty>(page, "favsEmpty") && child<Empty>(page, "favsEmpty")->isVisibleTo(page));
        QCOMPARE(child<Empty>(page, "favsEmpty")->textLabel()->text(), QStringLiteral("服务器开小差了"));
        _pane->nav->pop();

        FavsPage* cached = openPage(8);
        _pane->nav->pop();
        QTRY_VERIFY(_pane->nav->top() != cached);
        server().script("GET", "^/me/favorites$",
                        dev::Response::error(500, QStringLiteral("服务器开小差了")));
        FavsPage* again = openPage(8);
        QVERIFY(server().waitForRequests("GET", "^/me/favorites$", 3));
        QCOMPARE(entries(again).size(), 8);
        QVERIFY(!child<Empty>(again, "favsEmpty"));
    }

    // An account without favourites sees the empty folder text.
    void nothingYet() {
        QVERIFY(apitest::signInDemo(*_gateway.backend, dev::kDemoAdmin));
        auto* page = new FavsPage;
        _pane->nav->push(page, noTransition());
        QTRY_VERIFY(child<Empty>(page, "favsEmpty") && child<Empty>(page, "favsEmpty")->isVisibleTo(page));
        QCOMPARE(child<Empty>(page, "favsEmpty")->textLabel()->text(),
                 QStringLiteral("这个收藏夹还没有应用"));
    }
};

QTEST_MAIN(TestFavs)
#include "test_favs.moc"
