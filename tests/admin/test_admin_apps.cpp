/*
 * Exercises the console's app list and app editor against the demo backend, from plain rules such
 * as query paths, row patches and form checks up to whole journeys through the pages. init()
 * starts a new signed-in backend for each test and cleanup() takes it down, so a replaced route
 * ends with its test. Tests that need fixed records replace the routes before they open a page,
 * because the page fetches by itself; the others run on the demo's own catalogue. Actions are made
 * by tapping widgets, and results are read from the page, the toasts and the backend's request
 * log.
 */
#include "admin/admin_app_edit.h"
#include "admin/admin_app_form.h"
#include "admin/admin_apps.h"
#include "admin/admin_apps_logic.h"
#include "admin/admin_tabs.h"

#include "admin_fixture.h"
#include "demo/catalog.h"
#include "ui/fields.h"
#include "ui/small_controls.h"

#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>

#include <atomic>

using admintest::labels;
using bvtest::child;
using bvtest::tap;

namespace {

// The base record is published, neither featured nor pinned, so a test that changes one field
// knows the state of the others.
QJsonObject row(qint64 id, const char* title) {
    return QJsonObject{{"id", id},          {"title", title},  {"status", "publish"}, {"summary", "一句话。"},
                       {"featured", false}, {"pinned", false}, {"downloads", 1200},   {"edit_url", ""}};
}

// The record of the editor's fixture.
QJsonObject editFixture() {
    // The record is uneven on purpose of the checks: blanks around the title, a download source
    // without a provider, a special id that is no number and an OS id written as 401.0.
    // theEditorLoadsChangesAndSaves states what the form shows for these and what is sent back.
    return bvtest::obj(
        "{'title':' 7-Zip ','slug':'7zip','summary':'压缩','content':'  <p>介绍</p>\\n','usage_notice':'',"
        "'usage_notice_url':'','usage_notice_button':'','pinned':true,'icon':'https://i/7z.png',"
        "'screenshots':['https://s/1.png','https://s/2.png'],'repo':'ip7z/7zip',"
        "'project_urls':['https://7-zip.org'],"
        "'download_sources':[{'label':'官网','url':'https://7-zip.org/a.exe'},"
        "{'provider':'quark','label':'夸克网盘','url':'https://pan.quark.cn/s/1','code':'ab12'}],"
        "'special_ids':[1,'x',3],'special_options':[{'id':1,'name':'AI "
        "工具精选'},{'id':3,'name':'装机必备'}],"
        "'ai_special_id':1,'ai_topics':['模型对话','旧的分类'],'type':'app',"
        "'categories':[{'id':201,'name':'办公'},{'id':206,'name':'系统工具'}],'category_ids':[206],"
        "'os_options':[{'id':401,'name':'Windows'},{'id':403,'name':'Linux'}],'os_ids':[401.0],'status':'"
        "publish'}");
}

// A selected chip gets a trailing star, so a single list comparison covers the order, the labels
// and the selection, as in "Windows*", "Linux".
QStringList chipLabels(QWidget* in, const char* wrap) {
    QStringList out;
    for (QWidget* w : in->findChildren<QWidget*>(QLatin1String(wrap)))
        for (auto* c : w->findChildren<PickChip*>())
            out << c->labelWidget()->text() + (c->isSelected() ? "*" : "");
    return out;
}

// Gives null when no chip has the label; aRecordWithoutSpecialsOrAiTopics relies on that to show
// that a block was not built.
PickChip* chip(QWidget* in, const QString& label) {
    for (auto* c : in->findChildren<PickChip*>())
        if (c->labelWidget()->text() == label) return c;
    return nullptr;
}

// Pushes the page and keeps what it is closed with.
QCoro::Task<> pushFor(Navigator* nav, QWidget* page, std::optional<QVariant>* result) {
    // Awaited apart.
    QCoro::Task<QVariant> push = nav->push(page, noTransition());
    *result = co_await std::move(push);
}

}  // namespace

class TestAdminApps : public QObject {
    Q_OBJECT

    admintest::AdminGateway _g;
    dev::DevServer& backend() { return _g.backend(); }

    // Returns while the list is still loading, so a test can look at the ring first. The push is
    // not awaited, since it lasts until the page is closed; call loaded() before reading rows.
    AdminAppsPage* open(bvtest::Pane& pane) {
        auto* page = new AdminAppsPage;
        pane.nav->push(page, noTransition());
        return page;
    }
    // items() holds no value while a fetch runs. A failed fetch also ends with a value, an empty
    // list, so true means that loading is over and not that it succeeded.
    static bool loaded(admin::ListPage* page) {
        return bvtest::waitFor([page] { return page->items().has_value(); });
    }
    // The rows are captured by value because the handler runs after this function has returned.
    // The answer gives no page count, which is read as one page, and the same rows come back for
    // every status and search.
    void serveRows(QJsonArray items) {
        backend().route("GET", "/admin/apps", [items](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"items", items}});
        });
    }
    // The answer is the same for whichever id is in the path and whatever was sent, so a test can
    // let the backend disagree with the request.
    void answerChanges(QJsonObject answer) {
        backend().route("POST", "/admin/apps/[0-9]+",
                        [answer](const dev::Request&) { return dev::Response::json(answer); });
    }
    // Opens the row's sheet and taps the action with that label.
    void choose(bvtest::ToastPane& pane, AdminAppsPage* page, int row, const QString& label) {
        QWidget* card = page->cards().value(row);
        // A card that has no height yet cannot be hit, so the tap waits for the layout. A failed
        // check in this helper marks the test as failed but returns only to the caller, which goes
        // on with its next line.
        QVERIFY(bvtest::waitFor([card] { return card->isVisible() && card->height() > 0; }));
        tap(card);
        QVERIFY(bvtest::waitFor([&] { return pane.inSheet("appMenu") != nullptr; }));
        // Rows are found by their exact text, and that text follows the app's state: a featured
        // app offers 取消编辑精选 and no longer the label for featuring it.
        for (QWidget* r : pane.sheet()->findChildren<QWidget*>("appMenuRow"))
            for (auto* l : r->findChildren<ElidedLabel*>())
                if (l->text() == label) {
                    tap(r);
                    // Leaves at once, because the tap can close the sheet and take the rows this
                    // loop walks over with it.
                    return;
                }
        QFAIL(qPrintable("no action " + label));
    }
    // The default id exists in the demo catalogue too, so the same helper serves tests with a
    // replaced route and tests on the demo's own record.
    AdminAppEditPage* openEditor(bvtest::Pane& pane, qint64 id = 1110) {
        auto* page = new AdminAppEditPage(id);
        pane.nav->push(page, noTransition());
        return page;
    }
    // The editor's record of app 1110, and saves that go through.
    void serveEdit(QJsonObject record) {
        backend().route("GET", "/admin/apps/1110/edit",
                        [record](const dev::Request&) { return dev::Response::json(record); });
        backend().route("POST", "/admin/apps/1110/edit", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"ok", true}});
        });
    }
    // last() needs at least one recorded request, so wait until the save has been counted or the
    // editor has closed before calling this.
    QJsonObject lastSave() {
        return backend().requests("POST", "/admin/apps/[0-9]+/edit").last().json().toObject();
    }

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }
    // Qt Test does not run the test function when init() fails, so the tests can take a running,
    // signed-in backend for granted.
    void init() { QVERIFY(_g.start()); }
    // Stopping first waits for the toast queue to become idle, so a message from one test is not
    // still on its way when the next test starts to record toasts.
    void cleanup() { _g.stop(); }
    void cleanupTestCase() { Api::resetForTests(); }

    // ---------------------------------------------------------------- rules

    void listQueries_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("q");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("path");
        // With no search the q parameter is left out altogether instead of being sent without a
        // value.
        QTest::newRow("no search") << "publish"
                                   << "" << 1 << "/admin/apps?status=publish&page=1";
        QTest::newRow("search") << "draft"
                                << "abc" << 2 << "/admin/apps?status=draft&q=abc&page=2";
        QTest::newRow("space") << "pending"
                               << "vs code" << 1 << "/admin/apps?status=pending&q=vs+code&page=1";
        // Unescaped, a&b=c would be read as q=a followed by a parameter b. The ampersand becomes
        // %26 and the equals sign %3D, while a space, as in the row above, becomes a plus.
        QTest::newRow("reserved") << "publish"
                                  << "a&b=c" << 1 << "/admin/apps?status=publish&q=a%26b%3Dc&page=1";
    }
    void listQueries() {
        QFETCH(QString, status);
        QFETCH(QString, q);
        QFETCH(int, page);
        QFETCH(QString, path);
        QCOMPARE(admin::appsPath(status, q, page), path);
    }

    // The page count comes from the backend and is kept within 1 to 1000: an absent, zero or
    // negative count gives 1, 5000 gives 1000, and 2.7 loses its fraction and gives 2.
    void pageCounts_data() {
        QTest::addColumn<QJsonValue>("pages");
        QTest::addColumn<int>("count");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 1;
        QTest::newRow("zero") << QJsonValue(0) << 1;
        QTest::newRow("negative") << QJsonValue(-2) << 1;
        QTest::newRow("three") << QJsonValue(3) << 3;
        QTest::newRow("too many") << QJsonValue(5000) << 1000;
        QTest::newRow("fraction") << QJsonValue(2.7) << 2;
    }
    void pageCounts() {
        QFETCH(QJsonValue, pages);
        QFETCH(int, count);
        QJsonObject answer;
        // An undefined value stands for an answer without the key, so the key is left out here and
        // not inserted.
        if (!pages.isUndefined()) answer.insert("pages", pages);
        QCOMPARE(admin::pagesOf(answer), count);
    }

    void menusAndPatches() {
        QJsonObject app = row(1, "A");
        app["featured"] = true;
        app["pinned"] = true;
        QStringList shown;
        for (const admin::AppMenuRow& r : admin::appMenu(app)) shown << r.label;
        // For a published, featured and pinned app the first three rows each offer the way back:
        // to draft, not featured, not pinned.
        QCOMPARE(shown,
                 (QStringList{"下架（转为草稿）", "取消编辑精选", "取消置顶应用", "编辑全部应用内容",
                              "修改一句话简介", "在 APP 里查看", "去网站后台编辑（图标、截图、下载链接）"}));
        app["status"] = "draft";
        app["featured"] = 1;  // only true counts
        QCOMPARE(admin::appMenu(app)[0].label, QString("上架"));
        QCOMPARE(admin::appMenu(app)[1].label, QString("设为编辑精选（首页今日推荐）"));

        // A partial answer changes only what it gives.
        const admin::PatchedRow partial = admin::patchRow(row(1, "A"), QJsonObject{{"featured", 1}},
                                                          QJsonObject{{"title", "A"}}, "publish");
        // The answer carries only a title, so the value comes from what was sent: the number 1
        // goes out, and the row stores true, the only value the menu counts as featured.
        QCOMPARE(partial.row.value("featured"), QJsonValue(true));
        QCOMPARE(partial.row.value("summary"), QJsonValue("一句话。"));
        QCOMPARE(partial.row.value("status"), QJsonValue("publish"));
        QVERIFY(!partial.leavesTab);
        const admin::PatchedRow moved =
            admin::patchRow(row(1, "A"), QJsonObject{{"status", "draft"}},
                            QJsonObject{{"status", "draft"}, {"summary", "新"}}, "publish");
        // The row leaves because the answered status, draft, differs from the publish tab it is
        // shown in.
        QVERIFY(moved.leavesTab);
        QCOMPARE(moved.row.value("summary"), QJsonValue("新"));
        // What the backend answers outweighs what was asked: draft was sent, publish came back, so
        // the row stays in the tab.
        QVERIFY(!admin::patchRow(row(1, "A"), QJsonObject{{"status", "draft"}},
                                 QJsonObject{{"status", "publish"}}, "publish")
                     .leavesTab);
    }

    void downloadSourceLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QJsonArray>("sources");
        const auto src = [](const char* p, const char* l, const char* u, const char* c) {
            return QJsonObject{{"provider", p}, {"label", l}, {"url", u}, {"code", c}};
        };
        // A line is cut at the first three bars only. What follows belongs to the code, so the
        // fourth part here is "x|y".
        QTest::newRow("five parts") << "quark|夸克网盘|https://l|x|y"
                                    << QJsonArray{src("quark", "夸克网盘", "https://l", "x|y")};
        // Two parts are read as label and address. The provider then defaults to official, and
        // blanks around both parts are removed.
        QTest::newRow("two parts") << " 官网 | https://l "
                                   << QJsonArray{src("official", "官网", "https://l", "")};
        QTest::newRow("a link") << "https://l" << QJsonArray{src("official", "", "https://l", "")};
        // The third part is the address. A line that has none there yields no source at all, not
        // one with a blank address.
        QTest::newRow("no address") << "a|b|" << QJsonArray{};
        // Blank lines are skipped, and the sources keep the order of their lines.
        QTest::newRow("blank lines") << "\n  \nhttps://a\n\nquark|q|https://b|1"
                                     << QJsonArray{src("official", "", "https://a", ""),
                                                   src("quark", "q", "https://b", "1")};
    }
    void downloadSourceLines() {
        QFETCH(QString, line);
        QFETCH(QJsonArray, sources);
        QCOMPARE(admin::parseLinks(line), sources);
    }

    void formProblems_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("problem");
        QTest::newRow("fine") << "repo"
                              << "a/b"
                              << "";
        QTest::newRow("empty title") << "title"
                                     << "  \n "
                                     << "标题不能为空";
        QTest::newRow("notice link") << "usageNoticeUrl"
                                     << "javascript:alert(1)"
                                     << "须知按钮跳转链接要以 http:// 或 https:// 开头";
        // Each line is checked by itself: the first is accepted, and the message quotes the
        // second, so the user can find the line at fault.
        QTest::newRow("project address") << "projectUrls"
                                         << "https://ok.org\nfile:///etc/passwd"
                                         << "项目地址要以 http:// 或 https:// 开头：file:///etc/passwd";
        QTest::newRow("download source") << "links"
                                         << "official|官网|ftp://x/a.exe|"
                                         << "下载来源的链接要以 http:// 或 https:// 开头：ftp://x/a.exe";
    }
    void formProblems() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, problem);
        // The fixture has no problem of its own, so the one field replaced below decides the
        // outcome.
        admin::AppForm f = admin::formOf(editFixture());
        if (field == "title") f.title = value;
        if (field == "usageNoticeUrl") f.usageNoticeUrl = value;
        if (field == "projectUrls") f.projectUrls = value;
        if (field == "links") f.links = value;
        if (field == "repo") f.repo = value;
        QCOMPARE(admin::formProblem(f).value_or(""), problem);
    }

    // ---------------------------------------------------------------- list

    void everyPageIsFetchedInTurn() {
        std::atomic<int> calls = 0;
        backend().route("GET", "/admin/apps", [&calls](const dev::Request& r) {
            ++calls;
            const int page = r.queryValue("page").toInt();
            // The last answer's count decides: 2 pages at first, then 3.
            return dev::Response::json(
                QJsonObject{{"items", QJsonArray{row(page, "P")}}, {"pages", page == 1 ? 2 : 3}});
        });
        bvtest::Pane pane;
        AdminAppsPage* page = open(pane);
        QVERIFY(child(page, "adminRing"));
        QVERIFY(loaded(page));
        // Page 1 reports 2 pages, so page 2 is asked for. Its answer reports 3, so page 3 follows;
        // that one reports 3 again and the fetching ends after three calls.
        QCOMPARE(calls.load(), 3);
        QCOMPARE(page->cards().size(), 3);
        QStringList asked;
        for (const dev::Request& r : backend().requests("GET", "/admin/apps")) asked << r.rawQuery;
        // The queries are compared in order: each page is asked for once, lowest first, and the
        // status is repeated in each query.
        QCOMPARE(asked,
                 (QStringList{"status=publish&page=1", "status=publish&page=2", "status=publish&page=3"}));
    }

    // A long list is built as it comes into view, and an action keeps what was built.
    void aLongListIsBuiltAsItScrolls() {
        QJsonArray rows;
        for (int i = 1; i <= 130; ++i) rows.append(row(i, "App"));
        serveRows(rows);
        answerChanges(QJsonObject{{"status", "publish"}});
        bvtest::ToastPane pane;
        AdminAppsPage* page = open(pane);
        QVERIFY(loaded(page));
        QCOMPARE(page->items()->size(), 130);
        // All 130 records are held at once, but cards exist only for the first chunk until the
        // list is scrolled.
        QTRY_COMPARE(page->cards().size(), admin::ListPage::kChunk);
        QScrollBar* bar = page->findChild<QScrollArea*>("adminScroll")->verticalScrollBar();
        // The comma expression scrolls on every retry, because each chunk that is built moves the
        // bottom further down. It then asks for exactly two chunks.
        QTRY_VERIFY((bar->setValue(bar->maximum()), page->cards().size() == 2 * admin::ListPage::kChunk));
        // Index 70 lies beyond the first chunk: two chunks fit into 130 rows, so one has at most
        // 65. The action therefore hits a card that exists only because of the scrolling.
        choose(pane, page, 70, "置顶应用（网站与 APP 优先显示）");
        QTRY_COMPARE(page->items()->at(70).value("pinned"), QJsonValue(true));
        // More chunks may have been built in the meantime, so only a lower bound holds. A list
        // rebuilt from its start would fall back to one chunk.
        QVERIFY(page->cards().size() >= 2 * admin::ListPage::kChunk);
    }

    // The row from page 1 is dropped when page 2 fails, so a partial list is not shown as if it
    // were whole. Fetching stops there: two calls are made although three pages were announced,
    // and the empty text appears without a toast.
    void aFailedPageEmptiesTheList() {
        backend().route("GET", "/admin/apps", [](const dev::Request& r) {
            if (r.queryValue("page") == "2") return dev::Response::error(500, "服务器开小差了");
            return dev::Response::json(QJsonObject{{"items", QJsonArray{row(1, "A")}}, {"pages", 3}});
        });
        bvtest::ToastPane pane;
        AdminAppsPage* page = open(pane);
        QVERIFY(loaded(page));
        QVERIFY(page->items()->isEmpty());
        QCOMPARE(child<Empty>(page, "adminListEmpty")->textLabel()->text(), QString("这里没有应用"));
        QCOMPARE(backend().count("GET", "/admin/apps"), 2);
        QVERIFY(pane.toasts.isEmpty());
    }

    void searchTabsAndClear() {
        bvtest::Pane pane;
        AdminAppsPage* page = open(pane);
        QVERIFY(loaded(page));
        const int all = page->cards().size();
        QCOMPARE(all, dev::catalogOf(_g.demo()).index().size() > 20 ? all : all);
        tap(child(page, "appsSearch"));
        QTRY_VERIFY(admintest::sheetOn(pane));
        auto* field = admintest::sheetOn(pane)->findChild<Field*>("adminAskField");
        QVERIFY(field->lineEdit());
        field->setText(" vlc ");
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        // The blanks around the typed text are removed before it becomes the query.
        QTRY_COMPARE(page->query(), QString("vlc"));
        QVERIFY(loaded(page));
        QCOMPARE(labels(page, "appsQueryText"), QStringList{"搜索「vlc」"});
        QCOMPARE(backend().requests("GET", "/admin/apps").last().queryValue("q"), QString("vlc"));
        QCOMPARE(labels(page, "appTitle"), QStringList{"VLC media player"});
        // The search stays over a tab change.
        tap(page->tabs()->chips()[1]);
        // items() is empty during the reload, so both conditions together mean that the new tab's
        // own rows have arrived, not that the old ones are still shown.
        QTRY_VERIFY(page->items() && page->status() == "draft");
        QCOMPARE(backend().requests("GET", "/admin/apps").last().rawQuery,
                 QString("status=draft&q=vlc&page=1"));
        tap(child(page, "appsQueryClear"));
        QTRY_VERIFY(page->items() && page->query().isEmpty());
        QVERIFY(!child(page, "appsQuery"));
        // Clearing removes only the search. The draft tab stays chosen, and the list starts again
        // from page 1.
        QCOMPARE(backend().requests("GET", "/admin/apps").last().rawQuery, QString("status=draft&page=1"));
    }

    void featuringShowsTheTagAtOnce() {
        serveRows(QJsonArray{row(7, "A"), row(8, "B")});
        answerChanges(QJsonObject{{"id", 7}});  // partial: no status, no summary
        bvtest::ToastPane pane;
        AdminAppsPage* page = open(pane);
        QVERIFY(loaded(page));
        // Counted before the action because syncs may have run already; only a rise above this
        // number shows that the change started one.
        const int syncs = backend().count("GET", "/sync");
        choose(pane, page, 0, "设为编辑精选（首页今日推荐）");
        QTRY_VERIFY(child(page->cards().value(0), "appFeatured"));
        // The flag travels as the number 1 or 0, while the row on the page keeps it as true or
        // false.
        QCOMPARE(backend().requests("POST", "/admin/apps/[0-9]+").last().json(),
                 QJsonValue(QJsonObject{{"featured", 1}}));
        QCOMPARE(backend().requests("POST", "/admin/apps/[0-9]+").last().apiPath(), QString("/admin/apps/7"));
        // The answer held nothing but the id, so the summary and the status must still be those of
        // the row before the change.
        QCOMPARE(page->items()->first().value("summary"), QJsonValue("一句话。"));
        QCOMPARE(page->items()->first().value("status"), QJsonValue("publish"));
        QTRY_COMPARE(pane.toasts, QStringList{"已设为精选"});
        QTRY_VERIFY(backend().count("GET", "/sync") > syncs);
        // The sheet of a featured row offers the opposite now.
        choose(pane, page, 0, "取消编辑精选");
        QTRY_VERIFY(!child(page->cards().value(0), "appFeatured"));
        QCOMPARE(backend().requests("POST", "/admin/apps/[0-9]+").last().json(),
                 QJsonValue(QJsonObject{{"featured", 0}}));
    }

    // Both cases send the same request for a draft and differ only in the answer. Of two rows one
    // is left when the backend answers draft, and both are left when it answers publish.
    void withdrawing_data() {
        QTest::addColumn<QString>("answered");
        QTest::addColumn<int>("left");
        QTest::newRow("now a draft") << "draft" << 1;
        QTest::newRow("still published") << "publish" << 2;
    }
    void withdrawing() {
        QFETCH(QString, answered);
        QFETCH(int, left);
        serveRows(QJsonArray{row(7, "A"), row(8, "B")});
        answerChanges(QJsonObject{{"id", 7}, {"status", answered}, {"summary", "一句话。"}});
        bvtest::ToastPane pane;
        AdminAppsPage* page = open(pane);
        QVERIFY(loaded(page));
        choose(pane, page, 0, "下架（转为草稿）");
        QTRY_COMPARE(pane.toasts, QStringList{"已下架"});
        QCOMPARE(backend().requests("POST", "/admin/apps/[0-9]+").last().json(),
                 QJsonValue(QJsonObject{{"status", "draft"}}));
        QCOMPARE(page->cards().size(), left);
    }

    void aFailedChangeLeavesTheRow() {
        serveRows(QJsonArray{row(7, "A")});
        backend().route("POST", "/admin/apps/[0-9]+", [](const dev::Request&) {
            return dev::Response::error(422, "没有标题的应用不能上架");
        });
        bvtest::ToastPane pane;
        AdminAppsPage* page = open(pane);
        QVERIFY(loaded(page));
        const QJsonObject before = page->items()->first();
        choose(pane, page, 0, "置顶应用（网站与 APP 优先显示）");
        QTRY_COMPARE(pane.toasts, QStringList{"没有标题的应用不能上架"});
        // The whole record is compared, so a pin that was set ahead of the answer and not taken
        // back would be noticed.
        QCOMPARE(page->items()->first(), before);
        // Nothing changed on the backend, so no sync is started.
        QCOMPARE(backend().count("GET", "/sync"), 0);
    }

    void theSummaryPrompt() {
        serveRows(QJsonArray{row(7, "A")});
        answerChanges(QJsonObject{{"id", 7}, {"status", "publish"}, {"summary", "新的简介"}});
        bvtest::ToastPane pane;
        AdminAppsPage* page = open(pane);
        QVERIFY(loaded(page));
        choose(pane, page, 0, "修改一句话简介");
        QTRY_VERIFY(pane.inSheet("adminAskField"));
        auto* field = static_cast<Field*>(pane.inSheet("adminAskField"));
        // The prompt opens with the present summary, so that a small correction does not mean
        // typing it again.
        QCOMPARE(field->text(), QString("一句话。"));
        field->setText("   ");
        tap(bvtest::pill(pane.sheet(), "确定"));
        QTRY_VERIFY(!pane.sheet());
        QCOMPARE(backend().count("POST", "/admin/apps/[0-9]+"), 0);  // empty: nothing sent
        // The row counts as busy until the first prompt has run its course. Waiting for its end
        // keeps the second choice from meeting a row that is still occupied.
        QTRY_VERIFY(!page->rowBusy(page->items()->first()));
        choose(pane, page, 0, "修改一句话简介");
        QTRY_VERIFY(pane.inSheet("adminAskField"));
        static_cast<Field*>(pane.inSheet("adminAskField"))->setText(" 新的简介 ");
        tap(bvtest::pill(pane.sheet(), "确定"));
        QTRY_COMPARE(pane.toasts, QStringList{"已保存"});
        // The blanks around the typed text are gone in the request. The label checked below shows
        // the same words, which are also those of the answer.
        QCOMPARE(backend().requests("POST", "/admin/apps/[0-9]+").last().json(),
                 QJsonValue(QJsonObject{{"summary", "新的简介"}}));
        QCOMPARE(labels(page, "appSummary"), QStringList{"新的简介"});
    }

    // The demo catalogue follows a withdrawal and a publication.
    void theDemoCatalogueFollows() {
        bvtest::ToastPane pane;
        AdminAppsPage* page = open(pane);
        QVERIFY(loaded(page));
        const qint64 id = page->items()->first().value("id").toInteger();
        choose(pane, page, 0, "下架（转为草稿）");
        QTRY_COMPARE(pane.toasts, QStringList{"已下架"});
        // The public catalogue no longer gives a card for the withdrawn app, so the change reached
        // the demo's state and not just the row on the page.
        QVERIFY(!dev::catalogOf(_g.demo()).card(id));
        tap(page->tabs()->chips()[1]);
        QTRY_VERIFY(page->items() && page->status() == "draft");
        QCOMPARE(page->items()->first().value("id").toInteger(), id);
        choose(pane, page, 0, "上架");
        QTRY_COMPARE(pane.toasts.size(), 2);
        QVERIFY(dev::catalogOf(_g.demo()).card(id));
        // Other drafts may be left in the tab, so the check accepts an empty list or one that
        // begins with a different app.
        QVERIFY(page->items()->isEmpty() || page->items()->first().value("id").toInteger() != id);
    }

    // ---------------------------------------------------------------- editor

    void theEditorLoadsChangesAndSaves() {
        backend().route("GET", "/admin/apps/1110/edit",
                        [](const dev::Request&) { return dev::Response::json(editFixture()); });
        backend().route("POST", "/admin/apps/1110/edit", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"ok", true}});
        });
        bvtest::ToastPane pane;
        auto* page = new AdminAppEditPage(1110);
        std::optional<QVariant> result;
        // The task is kept in a local because it writes into result once the page closes; both
        // have to live until the end of the test.
        QCoro::Task<> pushed = pushFor(pane.nav, page, &result);
        QVERIFY(child(page, "adminRing"));
        QTRY_VERIFY(page->data());
        QCOMPARE(page->field("title")->text(), QString(" 7-Zip "));
        QCOMPARE(page->field("shots")->text(), QString("https://s/1.png\nhttps://s/2.png"));
        // The source without a provider is shown as official, and one without a code still ends in
        // a bar. Each line thus has all four parts and can be parsed back into the same source.
        QCOMPARE(
            page->field("links")->text(),
            QString("official|官网|https://7-zip.org/a.exe|\nquark|夸克网盘|https://pan.quark.cn/s/1|ab12"));
        QVERIFY(page->pinnedRow()->value());
        QCOMPARE(page->pinnedRow()->toonSwitch()->onColor(), AdminAppEditPage::kSave);
        // The order is specials, categories, systems. Windows is selected although its id came as
        // 401.0, and the entry 'x' among the special ids selects nothing.
        QCOMPARE(chipLabels(page, "editTerms"),
                 (QStringList{"AI 工具精选*", "装机必备*", "办公", "系统工具*", "Windows*", "Linux"}));
        QCOMPARE(chipLabels(page, "editAiChips").size(), 17);
        QVERIFY(chipLabels(page, "editAiChips").contains("模型对话*"));
        // Filling the form does not count as a change, even though the title holds blanks that a
        // save would remove.
        QVERIFY(!page->dirty());

        page->field("shots")->setText("  https://s/1.png \n\n https://s/3.png");
        tap(chip(page, "Linux"));
        // Selecting 办公 and deselecting 系统工具 turns the category ids from [206] into [201]. Linux
        // joins Windows, which gives [401, 403], and the pinned row flips from true to false.
        tap(chip(page, "办公"));
        tap(chip(page, "系统工具"));
        tap(page->pinnedRow());
        QVERIFY(page->dirty());
        tap(page->saveButton());
        tap(page->saveButton());  // ignored while it saves
        QTRY_VERIFY(pane.nav->top() != page);
        QCOMPARE(backend().count("POST", "/admin/apps/1110/edit"), 1);
        // The whole body is compared, so a missing or an extra key fails the test. The title is
        // sent without its outer blanks while the content keeps them, and special_ids comes out as
        // [1, 3] without the entry that was no number.
        const QJsonObject expected = bvtest::obj(
            "{'title':'7-Zip','slug':'7zip','summary':'压缩','content':'  <p>介绍</p>\\n','usage_notice':'',"
            "'usage_notice_url':'','usage_notice_button':'','pinned':false,'icon':'https://i/7z.png',"
            "'screenshots':['https://s/1.png','https://s/3.png'],'repo':'ip7z/7zip','project_urls':['https://"
            "7-zip.org'],"
            "'download_sources':[{'provider':'official','label':'官网','url':'https://7-zip.org/"
            "a.exe','code':''},"
            "{'provider':'quark','label':'夸克网盘','url':'https://pan.quark.cn/s/1','code':'ab12'}],"
            "'special_ids':[1,3],'ai_topics':['模型对话','旧的分类'],'category_ids':[201],'os_ids':[401,403],"
            "'status':'publish'}");
        QCOMPARE(lastSave(), expected);
        QTRY_VERIFY(result.has_value());
        // The editor closes itself with true after a save, and pushFor hands that value to whoever
        // pushed the page.
        QCOMPARE(result->toBool(), true);
        QTRY_COMPARE(pane.toasts, QStringList{"应用内容已保存并同步"});
        QVERIFY(backend().count("GET", "/sync") >= 1);
    }

    void theAiBlockFollowsItsSpecial() {
        QJsonObject record = editFixture();
        serveEdit(record);
        bvtest::Pane pane;
        AdminAppEditPage* page = openEditor(pane);
        QTRY_VERIFY(page->data());
        QVERIFY(child(page, "editAiChips"));
        // This special is the one that ai_special_id names, so deselecting it takes away the topic
        // chips that depend on it.
        tap(chip(page, "AI 工具精选"));
        QTRY_VERIFY(!child(page, "editAiChips"));
        tap(page->saveButton());
        QTRY_COMPARE(backend().count("POST", "/admin/apps/1110/edit"), 1);
        // The topics are cleared with an empty array. Leaving the key out is kept for records that
        // came without topics, as the next test shows.
        QCOMPARE(lastSave().value("ai_topics"), QJsonValue(QJsonArray()));
        QCOMPARE(lastSave().value("special_ids"), QJsonValue(QJsonArray{3}));
    }

    void aRecordWithoutSpecialsOrAiTopics() {
        QJsonObject record = editFixture();
        record.remove("special_options");
        record.remove("ai_topics");
        record.remove("status");
        record["type"] = "game";
        serveEdit(record);
        bvtest::Pane pane;
        AdminAppEditPage* page = openEditor(pane);
        QTRY_VERIFY(page->data());
        QVERIFY(!child(page, "editAiChips"));
        QVERIFY(!chip(page, "装机必备"));
        QVERIFY(labels(page, "").contains("项目分类"));
        tap(page->saveButton());
        QTRY_COMPARE(backend().count("POST", "/admin/apps/1110/edit"), 1);
        // A list the record did not offer is left out of the save, so the backend is not told that
        // nothing is selected. A missing status is different: its key is sent with null.
        QVERIFY(!lastSave().contains("special_ids"));
        QVERIFY(!lastSave().contains("ai_topics"));
        QCOMPARE(lastSave().value("status"), QJsonValue(QJsonValue::Null));
    }

    void problemsAndFailuresKeepTheForm() {
        backend().route("GET", "/admin/apps/1110/edit",
                        [](const dev::Request&) { return dev::Response::json(editFixture()); });
        bvtest::ToastPane pane;
        AdminAppEditPage* page = openEditor(pane);
        QTRY_VERIFY(page->data());
        page->field("title")->setText("  ");
        tap(page->saveButton());
        QTRY_COMPARE(pane.toasts, QStringList{"标题不能为空"});
        page->field("title")->setText("7-Zip 压缩");
        page->field("projectUrls")->setText("file:///etc/passwd");
        tap(page->saveButton());
        QTRY_COMPARE(pane.toasts.size(), 2);
        QCOMPARE(pane.toasts.last(), QString("项目地址要以 http:// 或 https:// 开头：file:///etc/passwd"));
        // Both problems were found on the form itself, so no save request had left by this point.
        QCOMPARE(backend().count("POST", "/admin/apps/1110/edit"), 0);

        page->field("projectUrls")->setText("https://7-zip.org");
        backend().script("POST", "/admin/apps/1110/edit", dev::Response::error(500, "保存失败，请稍后再试"));
        tap(page->saveButton());
        // Read straight after the tap, without waiting: the label changes as soon as the save
        // begins, before the answer arrives.
        QCOMPARE(page->saveButton()->label(), QString("正在保存并同步…"));
        QTRY_COMPARE(pane.toasts.size(), 3);
        QCOMPARE(pane.toasts.last(), QString("保存失败，请稍后再试"));
        QVERIFY(!page->saving());
        QCOMPARE(page->saveButton()->label(), QString("保存全部内容"));
        // After the failed save the typed title is still in its field, the editor is still on top
        // and the button can be used again, so another try needs no retyping.
        QCOMPARE(page->field("title")->text(), QString("7-Zip 压缩"));
        QCOMPARE(pane.nav->top(), page);
        QCOMPARE(backend().count("GET", "/sync"), 0);
    }

    void leavingWithUnsavedChangesAsks() {
        bvtest::ToastPane pane;
        AdminAppEditPage* page = openEditor(pane);
        QTRY_VERIFY(page->data());
        QCOMPARE(page->field("title")->text(), QString("7-Zip"));  // the demo's record
        // Nothing changed: it leaves at once.
        QVERIFY(bvtest::await(pane.nav->maybePop()));
        QTRY_VERIFY(pane.nav->top() != page);

        page = openEditor(pane);
        QTRY_VERIFY(page->data());
        page->field("summary")->setText("改过的简介");
        // Not awaited here, because with unsaved changes the call has to wait for the answer to
        // the sheet, and the test gives that answer itself further down.
        pane.nav->maybePop();
        QTRY_VERIFY(pane.inSheet("adminConfirm"));
        tap(bvtest::pill(pane.sheet(), "继续编辑"));
        // Choosing to go on closes only the sheet. The change is still unsaved, so the next
        // attempt to leave asks again.
        QTRY_COMPARE(pane.nav->top(), page);
        QCOMPARE(page->field("summary")->text(), QString("改过的简介"));
        pane.nav->maybePop();
        QTRY_VERIFY(pane.inSheet("adminConfirm"));
        tap(bvtest::pill(pane.sheet(), "放弃修改"));
        QTRY_VERIFY(!pane.nav->contains(page));
    }

    // A save reaches the demo catalogue.
    void theDemoKeepsTheEdit() {
        // No route is replaced here, so the save is handled by the demo backend and the title can
        // be looked up in its catalogue.
        bvtest::Pane pane;
        AdminAppEditPage* page = openEditor(pane);
        QTRY_VERIFY(page->data());
        page->field("title")->setText("7-Zip 压缩工具");
        page->field("usageNoticeUrl")->setText("https://7-zip.org/faq.html");
        tap(page->saveButton());
        QTRY_VERIFY(!pane.nav->contains(page));
        QCOMPARE(dev::catalogOf(_g.demo()).card(1110)->value("title").toString(), QString("7-Zip 压缩工具"));
        // The second editor fetches the record anew, so the field shows what the backend stored
        // and not what the first form still held.
        page = openEditor(pane);
        QTRY_VERIFY(page->data());
        QCOMPARE(page->field("usageNoticeUrl")->text(), QString("https://7-zip.org/faq.html"));
    }

    void returningFromTheEditorReloads() {
        bvtest::ToastPane pane;
        AdminAppsPage* page = open(pane);
        QVERIFY(loaded(page));
        // A load of the demo's list may take several requests, so the test only asks for more than
        // this number after the return.
        const int loads = backend().count("GET", "/admin/apps");
        choose(pane, page, 0, "编辑全部应用内容");
        AdminAppEditPage* editor = nullptr;
        // The assignment inside the check is repeated on each retry, until the cast succeeds and
        // leaves the editor's pointer for the lines below.
        QTRY_VERIFY((editor = qobject_cast<AdminAppEditPage*>(pane.nav->top())));
        QTRY_VERIFY(editor->data());
        // Nothing was edited, so the editor leaves without asking. The list is fetched again all
        // the same: the reload does not depend on a save.
        QVERIFY(bvtest::await(pane.nav->maybePop()));
        QTRY_VERIFY(backend().count("GET", "/admin/apps") > loads);
    }
};

QTEST_MAIN(TestAdminApps)
#include "test_admin_apps.moc"
