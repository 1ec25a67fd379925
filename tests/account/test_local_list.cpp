// The browsing history: what the preference holds, newest first, searched, deleted one by
// one or all at once.
#include "account/local_list.h"
#include "account/local_list_logic.h"
#include "catalog/cards.h"
#include "core/api.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "support/gateway.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/fields.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <ctime>

using namespace bvtest;

namespace {

// Writes, pushes and pages all go through this one key, so what a test puts there is what its page
// lists.
const QString kKey = QString(prefkeys::seen);

// Without a time the "t" key is left out altogether instead of being written as 0; the row about a
// missing time depends on that. The icon is an empty text in each entry.
QJsonObject entry(qint64 id, const QString& title, const QString& summary, std::optional<qint64> t) {
    QJsonObject e{{"id", double(id)}, {"title", title}, {"summary", summary}, {"icon", ""}};
    if (t) e.insert("t", double(*t));
    return e;
}

// Writes the preference directly instead of going through pushLocal, so the order, the times and
// any repeated ids stay exactly as a test gives them. deletingOne needs this for its two entries
// with id 7.
void store(const QJsonArray& list) {
    Api::I().prefs().setString(kKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

// What each shown entry says: its time, then its row's title.
QStringList shown(LocalListPage* page) {
    QStringList out;
    for (QWidget* e : page->entries()) {
        ElidedLabel* title = nullptr;
        // The first label with text inside the entry's row is taken as the title, so this relies
        // on the row creating its title label before its other labelled parts.
        for (auto* row : e->findChildren<AppRow*>())
            for (auto* l : row->findChildren<ElidedLabel*>())
                if (!title && !l->text().isEmpty()) title = l;
        out << child<ElidedLabel>(e, "localListTime")->text() + QStringLiteral(" | ") +
                   (title ? title->text() : "");
    }
    return out;
}

// A widget that was never shown also reports isHidden(), and most pages here are never put on a
// pane. Only an Empty that was hidden explicitly is skipped; an empty result means no such text is
// up.
QString emptyText(LocalListPage* page) {
    for (auto* e : page->findChildren<Empty*>(QStringLiteral("localListEmpty")))
        if (!(e->isHidden() && e->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            return e->textLabel()->text();
    return {};
}

// 2025-03-07 09:05:30 at UTC+8.
constexpr qint64 kMarch7 = 1741309530000;

}  // namespace

// Most tests build the page on the stack and look at it at once, without waiting: the page has to
// read the preference and build its entries inside the constructor, and again within the call that
// changes the search or deletes something.
class TestLocalList : public GatewayTest {
    Q_OBJECT
private Q_SLOTS:
    // Local time is China's here, so the times below are fixed.
    void initTestCase() {
        initTestEnvironment();
        // POSIX writes the offset with the sign turned round, as what is added to local time to
        // reach UTC, so "CST-8" is UTC+8. tzset() makes the C library take up the new value.
        qputenv("TZ", "CST-8");
        tzset();
    }

    void visitTimes_data() {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<QString>("time");
        QTest::newRow("zero padded") << entry(1, "a", "", kMarch7) << "2025-03-07 09:05:30";
        // 999 ms past the second still prints 30 seconds: the time is cut, not rounded.
        QTest::newRow("fraction dropped") << entry(1, "a", "", kMarch7 + 999) << "2025-03-07 09:05:30";
        QTest::newRow("no time: the epoch, locally")
            << entry(1, "a", "", std::nullopt) << "1970-01-01 08:00:00";
        // A timestamp stored as text is converted like a number; it does not fall back to the
        // epoch.
        QTest::newRow("time as text") << QJsonObject{{"t", "1741309530000"}} << "2025-03-07 09:05:30";
    }
    void visitTimes() {
        QFETCH(QJsonObject, item);
        QFETCH(QString, time);
        QCOMPARE(locallist::visitTime(item), time);
    }

    // Newest first, as stored, each with its time; the rows carry no figures.
    void listInStoredOrder() {
        // The first entry is 3600000 ms, one hour, after the second, hence 10:05:30 against
        // 09:05:30.
        store({entry(1113, "Visual Studio Code", "微软出品的免费代码编辑器", kMarch7 + 3600000),
               entry(1101, "VLC media player", "什么格式都能播的播放器", kMarch7)});
        Pane pane;
        LocalListPage page(QStringLiteral("浏览历史"), kKey);
        pane.nav->push(&page, noTransition());
        QCOMPARE(shown(&page), (QStringList{"2025-03-07 10:05:30 | Visual Studio Code",
                                            "2025-03-07 09:05:30 | VLC media player"}));
        QCOMPARE(page.topBar()->titleLabel()->text(), QStringLiteral("浏览历史"));
        QVERIFY(page.clearButton());
        QVERIFY(child<IconBtn>(page.entries().at(0), "localListDelete")->toolTip() ==
                QStringLiteral("删除这条记录"));
        // value() gives Undefined for an absent key, which differs from Null, so rowApp has to
        // write both figures as explicit nulls.
        const QJsonObject row = locallist::rowApp(entry(1, "a", "b", 0));
        QCOMPARE(row.value("downloads"), QJsonValue(QJsonValue::Null));
        QCOMPARE(row.value("stars"), QJsonValue(QJsonValue::Null));
        // The page lives on the stack and is destroyed before the pane, so it leaves the navigator
        // first.
        pane.nav->pop();
    }

    // Visits past the limit push the oldest out.
    void limitOfEighty() {
        // 85 visits of different apps against a limit of 80 drop the first five: 85 ends up on top
        // and 6 at the bottom.
        for (int i = 1; i <= 85; ++i)
            Api::I().pushLocal(kKey, entry(i, QStringLiteral("应用 %1").arg(i), "", 0));
        LocalListPage page(QStringLiteral("浏览历史"), kKey);
        QCOMPARE(page.entries().size(), 80);
        QVERIFY(shown(&page).first().endsWith(QStringLiteral("应用 85")));
        QVERIFY(shown(&page).last().endsWith(QStringLiteral("应用 6")));
    }

    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("empty");
        QTest::newRow("capitals find small letters") << "ABC" << 1 << "";
        QTest::newRow("blanks around") << "  abc  " << 1 << "";
        QTest::newRow("in the summary") << "播放器" << 2 << "";
        // Neither "Tool" nor "开源的小工具" contains "tool 开源" by itself, so this row holds only if
        // title and summary are searched together.
        QTest::newRow("across title and summary") << "tool 开源" << 1 << "";
        QTest::newRow("nothing") << "找不到的" << 0 << "没有匹配记录";
        QTest::newRow("empty matches all") << "" << 3 << "";
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, empty);
        store({entry(1, "abc", "一个播放器", 1), entry(2, "mpv", "轻量播放器", 2),
               entry(3, "Tool", "开源的小工具", 3)});
        LocalListPage page(QStringLiteral("浏览历史"), kKey);
        page.searchField()->setText(text);
        QCOMPARE(page.search(), text.trimmed());
        QCOMPARE(page.entries().size(), count);
        // With no match the page has no clear button at all, not a disabled one. It goes by what
        // is listed, not by what is stored: the preference still holds three entries.
        QCOMPARE(page.clearButton() != nullptr, count > 0);
        QCOMPARE(emptyText(&page), empty);
    }

    // Clearing under a search empties the whole history.
    void clearingUnderASearch() {
        store({entry(1, "abc", "", 1), entry(2, "mpv", "", 2)});
        LocalListPage page(QStringLiteral("浏览历史"), kKey);
        page.searchField()->setText(QStringLiteral("abc"));
        QCOMPARE(page.entries().size(), 1);
        // Clearing acts on the tap itself, with no question in between, and removes the key
        // instead of storing an empty list.
        tap(page.clearButton());
        QVERIFY(!Api::I().prefs().contains(kKey));
        // The search "abc" is still in the field, so the page speaks of no match; only once the
        // field is emptied does it say that the history itself is empty.
        QCOMPARE(emptyText(&page), QStringLiteral("没有匹配记录"));
        page.searchField()->setText(QString());
        QCOMPARE(emptyText(&page), QStringLiteral("这里还是空的，去发现页逛逛吧"));
    }

    // Deleting an entry takes every entry of that app, read afresh from the preference.
    void deletingOne() {
        store({entry(7, "Krita", "", 3), entry(8, "GIMP", "", 2), entry(7, "Krita", "", 1)});
        LocalListPage page(QStringLiteral("浏览历史"), kKey);
        QCOMPARE(page.entries().size(), 3);
        // This visit arrives after the page was built, so the page's three entries don't include
        // it. Deleting id 7 must then leave Inkscape and GIMP; writing back the page's own copy
        // would lose Inkscape.
        Api::I().pushLocal(kKey, entry(9, "Inkscape", "", 0));
        tap(child(page.entries().at(0), "localListDelete"));
        QCOMPARE(shown(&page).size(), 2);
        const QJsonArray left = Api::I().localList(kKey);
        QCOMPARE(left.size(), 2);
        QCOMPARE(left.at(0).toObject().value("title").toString(), QStringLiteral("Inkscape"));
        QCOMPARE(left.at(1).toObject().value("title").toString(), QStringLiteral("GIMP"));
    }

    void unreadablePreference_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("not JSON") << "[{oops";
        QTest::newRow("an object") << R"({"id":1})";
        // This one is valid JSON and a list, but its elements are no objects, so none of them
        // becomes an entry.
        QTest::newRow("a list of texts") << R"(["a","b"])";
    }
    void unreadablePreference() {
        QFETCH(QString, text);
        Api::I().prefs().setString(kKey, text);
        LocalListPage page(QStringLiteral("浏览历史"), kKey);
        QVERIFY(page.entries().isEmpty());
        QVERIFY(!page.clearButton());
        QCOMPARE(emptyText(&page), QStringLiteral("这里还是空的，去发现页逛逛吧"));
        // The next visit writes a good list again.
        Api::I().pushLocal(kKey, entry(1, "abc", "", 0));
        // The page was built from the unreadable text; building again reads the preference anew.
        page.build();
        QCOMPARE(page.entries().size(), 1);
    }
};

QTEST_MAIN(TestLocalList)
#include "test_local_list.moc"
