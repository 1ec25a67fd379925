/*
 * Exercises AiPageState and the AiThreads store behind it through real preferences and a local
 * test server. A typical case seeds the preferences with JSON, resets AiThreads so that the text
 * is read afresh, constructs an AiPageState for a scope, and awaits a send. It then compares three
 * views of the same conversation: the list the page holds, the JSON saved in the preferences, and
 * the body the server received. Seeding has to come before the page is constructed, because
 * construction already picks or creates a thread and saves it.
 */
#include "detail/ai_state.h"

#include "core/json.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "demo/ai.h"
#include "demo/catalog.h"
#include "detail/ai_prompt.h"
#include "detail/ai_text.h"
#include "detail/ai_threads.h"
#include "support/api_support.h"
#include "support/gateway.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace apitest;

// QTest passes data columns through QVariant, so the optional needs a metatype before addColumn
// and QFETCH can carry it.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Text that is not a JSON object yields an empty object, so a typo in a literal shows up as
// missing keys in the test rather than as a parse error.
QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The error key is left out unless set, so an ordinary message has just the role and content keys.
QJsonObject msg(const QString& role, const QString& content, bool error = false) {
    QJsonObject m{{"role", role}, {"content", content}};
    if (error) m.insert("error", true);
    return m;
}

// Creation and save time share one value. Passing {} for updatedAt gives an empty string, not the
// default stamp. The fixed project title lets a test see when opening a page replaces it.
QJsonObject storedThread(const QString& id, const QString& scope, const QJsonArray& messages,
                         const QString& updatedAt = QStringLiteral("2026-01-01T08:00:00.000000"),
                         const QString& contextPrompt = {}) {
    return QJsonObject{{"id", id},
                       {"title", QStringLiteral("旧对话 ") + id},
                       {"projectKey", scope},
                       {"projectTitle", QStringLiteral("旧标题")},
                       {"contextPrompt", contextPrompt},
                       {"createdAt", updatedAt},
                       {"updatedAt", updatedAt},
                       {"messages", messages}};
}

// Writes the preferences as another run left them; the store reads them on next use.
void storeRaw(const QString& key, const QString& text) {
    // The text is written before the reset, so whatever AiThreads loads next comes from this text
    // and not from threads an earlier page left in memory.
    Api::I().prefs().setString(key, text);
    AiThreads::resetForTests();
}

// The list order is kept in the saved array, which matters to tests that check which thread is at
// the front.
void storeThreads(const QList<QJsonObject>& threads) {
    QJsonArray all;
    for (const QJsonObject& t : threads) all.append(t);
    storeRaw(prefkeys::aiThreads, QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
}

// Reads the preferences directly instead of asking AiThreads, so a change that was made in memory
// but not saved fails the test. Missing or unreadable text gives an empty list, and an entry that
// is not an object still counts as one empty object.
QList<QJsonObject> saved() {
    QList<QJsonObject> out;
    for (const QJsonValue& v :
         QJsonDocument::fromJson(Api::I().prefs().getString(prefkeys::aiThreads).toUtf8()).array())
        out.append(v.toObject());
    return out;
}

// An unknown id gives an empty object, whose fields read as empty strings and arrays. A check for
// an empty value therefore passes on a missing thread too, so pair it with one that expects text.
QJsonObject savedThread(const QString& id) {
    for (const QJsonObject& t : saved())
        if (t.value("id").toString() == id) return t;
    return {};
}

QStringList contents(const QJsonArray& messages) {
    QStringList out;
    for (const QJsonValue& m : messages) out << m.toObject().value("content").toString();
    return out;
}

// Joins role and content as "user:问", so one list comparison covers the order, the roles and the
// texts of a request.
QStringList bodyContents(const dev::Request& r) {
    QStringList out;
    for (const QJsonValue& m : r.json().toObject().value("messages").toArray())
        out << m.toObject().value("role").toString() + ":" + m.toObject().value("content").toString();
    return out;
}

AiPageParams global() {
    return AiPageParams{};
}

// An absent prompt and an empty one mean different things: nullopt leaves the stored prompt alone,
// while an empty string clears it.
AiPageParams app(const QString& id, std::optional<QString> contextPrompt = std::nullopt) {
    return AiPageParams{QStringLiteral("app:") + id, QStringLiteral("应用 ") + id, std::move(contextPrompt)};
}

}  // namespace

// Cases count saved threads exactly, so they depend on starting without threads from an earlier
// case. Slots ending in _data supply the rows for the slot of the same name.
class TestAiState : public bvtest::GatewayTest {
    Q_OBJECT

    dev::DevServer& server() { return _gateway.backend->server(); }

    // Answers every question with "答：" and the question, after `delayMs`.
    void echo(int delayMs = 0, QJsonObject extra = {}) {
        // The captures are copies because the handler runs later, after echo() has returned and
        // its parameters are gone.
        server().route("POST", "/ai/chat", [delayMs, extra](const dev::Request& r) {
            const QJsonArray sent = r.json().toObject().value("messages").toArray();
            QJsonObject answer = extra;
            // The reply is inserted after extra has been copied, so it wins over a reply key in
            // extra. The question is taken from the last message sent: "一" is answered with "答：一".
            answer.insert("reply",
                          QStringLiteral("答：") + sent.last().toObject().value("content").toString());
            return dev::Response::json(answer).withDelay(delayMs);
        });
    }

    // The demo backend, answering at once with the given allowances.
    void demo(int guestDaily = 10, int userDaily = 50) {
        // The demo state belongs to the backend started here, so this has to run before
        // server().demo() is used.
        QVERIFY(_gateway.start(bvtest::TestBackend::WithDemo));
        dev::DemoState* st = server().demo();
        // Held until the function returns, so that the allowances and the delay change together
        // with respect to other code that takes this mutex.
        std::lock_guard g(st->mutex());
        dev::AiDemo& ai = dev::aiDemoOf(*st);
        ai.guestDaily = guestDaily;
        ai.userDaily = userDaily;
        ai.replyDelayMs = 0;
    }

    // Returns once the send has finished, with an answer, with an error message, or at once when
    // the text was refused as blank or the page was busy.
    static void sendAndWait(AiPageState& s, const QString& text) { await(s.send(text)); }

private Q_SLOTS:
    // Opening a page on empty preferences must already leave a saved thread behind, before a
    // question is asked.
    void newInstallOpensOneEmptyThread() {
        AiPageState s(global());
        QCOMPARE(s.scope(), QStringLiteral("global"));
        QCOMPARE(s.projectName(), QStringLiteral("Brivane助手"));
        QVERIFY(s.messages().isEmpty());
        const QList<QJsonObject> all = saved();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().value("title").toString(), QStringLiteral("新对话"));
        QCOMPARE(all.first().value("projectKey").toString(), QStringLiteral("global"));
        QCOMPARE(all.first().value("id").toString(), s.threadId());
        // Local time without a zone, to the microsecond, so that texts order the saves.
        static const QRegularExpression stamp(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}$"));
        QVERIFY(stamp.match(all.first().value("createdAt").toString()).hasMatch());
        // Strictly later, so the thread is stamped again after its creation. Comparing as text
        // works because the stamps have a fixed width and run from year to microsecond.
        QVERIFY(all.first().value("updatedAt").toString() > all.first().value("createdAt").toString());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{16,}$")).match(s.threadId()).hasMatch());

        // Blank scope and title count as none.
        AiPageState blank(AiPageParams{QStringLiteral("  "), QStringLiteral(" \t")});
        QCOMPARE(blank.scope(), QStringLiteral("global"));
        // The blank scope resolves to the existing global thread instead of creating a second one.
        QCOMPARE(blank.threadId(), s.threadId());
    }

    void requestHoldsContextPromptAndLast12NonErrorMessages() {
        QJsonArray earlier;
        // Odd numbers are user messages and even ones assistant messages. Numbers 24 and 29 are
        // errors, placed near the end so that they fall inside the range that would be sent.
        for (int i = 1; i <= 30; ++i)
            earlier.append(
                msg(i % 2 ? "user" : "assistant", QStringLiteral("第%1条").arg(i), i == 29 || i == 24));
        storeThreads({storedThread("1", "app:7", earlier, {}, QStringLiteral("旧提示"))});
        echo();
        AiPageState s(app("7", QStringLiteral("  项目提示\n ")));
        sendAndWait(s, QStringLiteral("  新问题 "));

        const std::optional<dev::Request> r = server().last("POST", "/ai/chat");
        QVERIFY(r);
        // Errors are removed before the limit of 12 is applied. Messages 18 to 30 are 13, less 24
        // and 29 makes 11, and the new question is the twelfth. Cutting first would have left just
        // 10. The system prompt comes on top of the 12, and both it and the question are trimmed.
        const QStringList expected{
            "system:项目提示",  "assistant:第18条", "user:第19条", "assistant:第20条", "user:第21条",
            "assistant:第22条", "user:第23条",      "user:第25条", "assistant:第26条", "user:第27条",
            "assistant:第28条", "assistant:第30条", "user:新问题"};
        QCOMPARE(bodyContents(*r), expected);
        QCOMPARE(r->json().toObject().keys(), QStringList{"messages"});
        // Only the two text keys per message.
        QCOMPARE(r->json().toObject().value("messages").toArray().at(1).toObject().keys(),
                 (QStringList{"content", "role"}));
    }

    // The kept column is the prompt saved in the thread and sent is the request body. They are
    // separate because a prompt can be stored and still not be sent.
    void contextPromptChoice_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<std::optional<QString>>("given");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("given replaces")
            << "旧" << std::optional<QString>("新") << "新" << QStringList{"system:新", "user:问"};
        QTest::newRow("given empty clears")
            << "旧" << std::optional<QString>("") << "" << QStringList{"user:问"};
        QTest::newRow("absent keeps")
            << "旧" << std::optional<QString>() << "旧" << QStringList{"system:旧", "user:问"};
        // Whitespace is saved unchanged, but it trims to nothing, so the request has no system
        // message.
        QTest::newRow("blank sends none")
            << "旧" << std::optional<QString>(" \n ") << " \n " << QStringList{"user:问"};
    }
    void contextPromptChoice() {
        QFETCH(QString, stored);
        QFETCH(std::optional<QString>, given);
        QFETCH(QString, kept);
        QFETCH(QStringList, sent);
        storeThreads({storedThread("1", "app:7", {}, {}, stored)});
        echo();
        AiPageState s(app("7", given));
        // Checked before sending, which shows that opening the page is what saves the new prompt
        // and project title.
        QCOMPARE(savedThread("1").value("contextPrompt").toString(), kept);
        QCOMPARE(savedThread("1").value("projectTitle").toString(), QStringLiteral("应用 7"));
        sendAndWait(s, QStringLiteral("问"));
        QCOMPARE(bodyContents(*server().last("POST", "/ai/chat")), sent);
    }

    void titleFollowsTheFirstQuestion() {
        echo();
        AiPageState s(global());
        // Line breaks, including the \r\n pair, each become a single space and the ends are
        // trimmed, so the title fits on one line.
        sendAndWait(s, QStringLiteral(" 想找\n录屏\r\n软件  "));
        QCOMPARE(s.threadTitle(), QStringLiteral("想找 录屏 软件"));
        sendAndWait(s, QStringLiteral("第二个问题"));
        QCOMPARE(s.threadTitle(), QStringLiteral("想找 录屏 软件"));
        QCOMPARE(savedThread(s.threadId()).value("title").toString(), QStringLiteral("想找 录屏 软件"));

        QVERIFY(s.clearThread());
        // Clearing removes the messages but not the title. The next question is then the first one
        // again, and that is what renames the thread.
        QCOMPARE(s.threadTitle(), QStringLiteral("想找 录屏 软件"));
        sendAndWait(s, QStringLiteral("清空后的问题"));
        QCOMPARE(s.threadTitle(), QStringLiteral("清空后的问题"));
        QCOMPARE(contents(s.messages()), (QStringList{"清空后的问题", "答：清空后的问题"}));
    }

    void blankTextAndSendsWhileBusyChangeNothing() {
        // The delay keeps the page busy long enough for the refused calls below to happen while
        // the first question is still waiting.
        echo(300);
        AiPageState s(global());
        QSignalSpy sent(&s, &AiPageState::questionSent);
        sendAndWait(s, QStringLiteral(" \n\t "));
        QVERIFY(s.messages().isEmpty());
        QCOMPARE(sent.count(), 0);
        QCOMPARE(server().count("POST", "/ai/chat"), 0);

        // The send runs up to its request before returning, so busy, the signal and the new
        // message can be checked without waiting.
        auto first = s.send(QStringLiteral("一"));
        QVERIFY(s.busy());
        QCOMPARE(sent.count(), 1);
        // The signal carries the id of the question just added, which at this point is the last
        // message.
        QCOMPARE(sent.first().first().toString(), s.messages().last().toObject().value("id").toString());
        // Returns without queueing the text: the final request count of 1 shows that it is not
        // sent later either.
        sendAndWait(s, QStringLiteral("二"));
        QVERIFY(!s.newThread());
        QVERIFY(!s.clearThread());
        QVERIFY(!s.selectThread(s.threadId()));
        QCOMPARE(contents(s.messages()), QStringList{"一"});
        QTRY_VERIFY(!s.busy());
        QCOMPARE(contents(s.messages()), (QStringList{"一", "答：一"}));
        QCOMPARE(server().count("POST", "/ai/chat"), 1);
        QCOMPARE(sent.count(), 1);
    }

    void statusStepsWhileWaiting() {
        // The answer must take longer than the three status steps, or the last text would not
        // appear while the page is still busy.
        echo(2000);
        AiPageState s(global());
        QCOMPARE(s.status(), QString());
        QSignalSpy steps(&s, &AiPageState::statusChanged);
        auto sending = s.send(QStringLiteral("问"));
        QCOMPARE(s.status(), QStringLiteral("正在理解你的需求"));
        QTRY_COMPARE(s.status(), QStringLiteral("马上就好"));
        QVERIFY(s.busy());
        QStringList seen;
        // The texts are read by index because the steps in between pass too quickly to be compared
        // one by one on the running page.
        for (int i = 0; i <= 3; ++i) seen << AiPageState::statusText(i);
        QCOMPARE(seen, (QStringList{"正在理解你的需求", "正在搜索Brivane和 GitHub", "正在挑选最合适的",
                                    "马上就好"}));
        QCOMPARE(s.statusStep(), 3);
        QCOMPARE(steps.count(), 4);  // the start and three steps, then it stops
        QTRY_VERIFY(!s.busy());
    }

    void answersAreStoredWithTheirLists() {
        // The stray 5 among the apps checks that entries which are not objects are dropped while
        // the valid one beside it is kept.
        echo(0, obj(R"({"apps":[{"id":1101,"title":"VLC"}, 5],
                        "repos":[{"repo":"obsproject/obs-studio"}],
                        "steps":[{"tool":"search_site","query":"录屏"}]})"));
        AiPageState s(global());
        sendAndWait(s, QStringLiteral("录屏"));
        const QJsonObject a = s.messages().last().toObject();
        QCOMPARE(a.value("role").toString(), QStringLiteral("assistant"));
        QCOMPARE(a.value("content").toString(), QStringLiteral("答：录屏"));
        QCOMPARE(a.value("apps").toArray(), QJsonArray{obj(R"({"id":1101,"title":"VLC"})")});
        QCOMPARE(a.value("repos").toArray().size(), 1);
        QCOMPARE(a.value("steps").toArray().first().toObject().value("tool").toString(),
                 QStringLiteral("search_site"));
        QVERIFY(!a.contains("error"));
        // Whole-object equality, so the saved copy must carry the lists and other keys exactly as
        // the page shows them.
        QCOMPARE(savedThread(s.threadId()).value("messages").toArray().last().toObject(), a);
    }

    // In listsKept, -1 means that the message has no apps key at all, while 0 or more is the
    // expected number of entries.
    void failuresBecomeErrorMessages_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("listsKept");
        QTest::newRow("refusal") << 429 << QByteArray(R"({"message":"今天的提问次数用完了"})")
                                 << "今天的提问次数用完了" << -1;
        // The request succeeds and the body is valid JSON, but it is an array, so there is no
        // reply to read and a general text is shown.
        QTest::newRow("not an object")
            << 200 << QByteArray(R"(["reply"])") << "AI 助手暂时没有回应，请稍后再试" << -1;
        // An unusable reply is replaced by the hint and marked as an error, but the lists that
        // came with it are still kept.
        QTest::newRow("garbled")
            << 200 << QByteArray(R"({"reply":"<｜DSML｜function_calls>","apps":[{"id":3}],"steps":[]})")
            << ai::kGarbledReplyHint << 1;
    }
    void failuresBecomeErrorMessages() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, content);
        QFETCH(int, listsKept);
        server().route("POST", "/ai/chat", [status, body](const dev::Request&) {
            return dev::Response::text(body, status, "application/json");
        });
        AiPageState s(global());
        sendAndWait(s, QStringLiteral("问"));
        QVERIFY(!s.busy());
        const QJsonObject a = s.messages().last().toObject();
        QCOMPARE(a.value("content").toString(), content);
        QCOMPARE(a.value("error").toBool(), true);
        QCOMPARE(a.value("apps").toArray().size(), std::max(0, listsKept));
        // An absent key and an empty list both have size 0, so presence is checked separately.
        QCOMPARE(a.contains("apps"), listsKept >= 0);

        // Errors are never sent and the next send drops them.
        echo();
        sendAndWait(s, QStringLiteral("再问"));
        // The failed question stays in the conversation and is sent again as context. Just the
        // error message after it is gone.
        QCOMPARE(bodyContents(*server().last("POST", "/ai/chat")), (QStringList{"user:问", "user:再问"}));
        QCOMPARE(contents(s.messages()), (QStringList{"问", "再问", "答：再问"}));
    }

    void networkFailureShowsTheGatewayText() {
        server().script("POST", "/ai/chat", dev::Response::dropped(), -1);
        AiPageState s(global());
        sendAndWait(s, QStringLiteral("问"));
        const QJsonObject a = s.messages().last().toObject();
        QVERIFY(a.value("error").toBool());
        QVERIFY(!a.value("content").toString().isEmpty());
        // Looks for one word instead of the full sentence, so the gateway's wording can change
        // without breaking this test.
        QVERIFY(a.value("content").toString().contains(QStringLiteral("网络")));
    }

    void retrySendsTheLastQuestionAgain() {
        // The scripted failure takes the first request and the route set up by echo() answers the
        // next one, so the retry succeeds.
        server().script("POST", "/ai/chat", dev::Response::error(500, QStringLiteral("服务器开小差了")));
        echo();
        AiPageState s(global());
        sendAndWait(s, QStringLiteral("问题"));
        QVERIFY(s.messages().last().toObject().value("error").toBool());
        const QString firstId = s.messages().first().toObject().value("id").toString();
        await(s.retry());
        QCOMPARE(contents(s.messages()), (QStringList{"问题", "答：问题"}));
        // A different id shows that retry replaces the question with a new message instead of
        // reusing the old one. The body check that follows makes sure it is not sent twice.
        QVERIFY(s.messages().first().toObject().value("id").toString() != firstId);
        QCOMPARE(bodyContents(*server().last("POST", "/ai/chat")), QStringList{"user:问题"});
        QCOMPARE(server().count("POST", "/ai/chat"), 2);

        // Nothing to resend in an empty thread.
        QVERIFY(s.clearThread());
        await(s.retry());
        QVERIFY(s.messages().isEmpty());
        // Still 2, the failed request and its retry, so retrying in an empty thread contacts no
        // server.
        QCOMPARE(server().count("POST", "/ai/chat"), 2);
    }

    void threadsKeepTheNewest60Messages() {
        QJsonArray many;
        for (int i = 1; i <= 61; ++i) many.append(msg(i % 2 ? "user" : "assistant", QString::number(i)));
        storeThreads({storedThread("1", "global", many)});
        echo();
        AiPageState s(global());
        // The limit applies to what is saved, not to what was loaded: the page shows all 61
        // messages while message 1 is already gone from the preferences.
        QCOMPARE(s.messages().size(), 61);
        QJsonArray stored = savedThread("1").value("messages").toArray();
        QCOMPARE(stored.size(), 60);
        QCOMPARE(stored.first().toObject().value("content").toString(), QStringLiteral("2"));
        QCOMPARE(stored.last().toObject().value("content").toString(), QStringLiteral("61"));

        sendAndWait(s, QStringLiteral("新"));
        // 61 loaded messages plus the question and its answer.
        QCOMPARE(s.messages().size(), 63);  // the screen's list grows until it is opened again
        stored = savedThread("1").value("messages").toArray();
        QCOMPARE(stored.size(), 60);
        // Positions 58 and 59 are the last two of the 60 saved, so the newest messages survive and
        // the oldest are cut.
        QCOMPARE(contents(stored).mid(58), (QStringList{"新", "答：新"}));
    }

    // The old conversation must end up in the global scope whichever scope is opened first.
    void legacyConversationIsMigratedOnce_data() {
        QTest::addColumn<QString>("firstScope");
        QTest::newRow("global first") << "";
        QTest::newRow("app first") << "app:9";
    }
    void legacyConversationIsMigratedOnce() {
        QFETCH(QString, firstScope);
        const QJsonArray legacy{msg("user", " 有没有\n好用的录屏软件 "), msg("assistant", "OBS"),
                                msg("user", "谢谢")};
        storeRaw(prefkeys::aiLegacy, QString::fromUtf8(QJsonDocument(legacy).toJson()));
        { AiPageState first(AiPageParams{firstScope, {}, {}}); }
        // Forces the second page to load from the preferences, so it sees what the first one saved
        // and not its leftovers in memory.
        AiThreads::resetForTests();
        AiPageState s(global());
        // The messages are taken over verbatim, spaces and line break included. Just the title
        // made from the first question is tidied.
        QCOMPARE(contents(s.messages()), (QStringList{" 有没有\n好用的录屏软件 ", "OBS", "谢谢"}));
        QCOMPARE(s.threadTitle(), QStringLiteral("有没有 好用的录屏软件"));
        const QList<QJsonObject> all = saved();
        // An empty first scope means global and gives one thread. Starting with app:9 gives two,
        // its own and the migrated global one.
        QCOMPARE(all.size(), firstScope.isEmpty() ? 1 : 2);
        // The old entry is kept, so its presence alone must not trigger another migration. The
        // rerun below checks that no second copy appears.
        QVERIFY(Api::I().prefs().contains(prefkeys::aiLegacy));

        // Read again by a later run: still one global thread.
        AiThreads::resetForTests();
        AiPageState again(global());
        QCOMPARE(saved().size(), all.size());
        QCOMPARE(again.threadId(), s.threadId());
    }

    void brokenStoredListsCountAsEmpty_data() {
        QTest::addColumn<QString>("threads");
        QTest::addColumn<QString>("legacy");
        // The number of messages expected on opening: 1 where the old conversation is taken over,
        // 0 where there is nothing usable in it.
        QTest::addColumn<int>("migrated");
        QTest::newRow("not json") << "[{"
                                  << R"([{"role":"user","content":"旧"}])" << 1;
        QTest::newRow("an object") << R"({"id":"1"})"
                                   << R"([{"role":"user","content":"旧"}])" << 1;
        QTest::newRow("not maps") << R"([{"id":"1","projectKey":"global"}, 3])"
                                  << "" << 0;
        QTest::newRow("legacy broken") << ""
                                       << "nope" << 0;
        QTest::newRow("legacy not maps") << "[]"
                                         << R"([1,2])" << 0;
        QTest::newRow("legacy empty") << "[]"
                                      << "[]" << 0;
    }
    void brokenStoredListsCountAsEmpty() {
        QFETCH(QString, threads);
        QFETCH(QString, legacy);
        QFETCH(int, migrated);
        // An empty column means the preference is not written at all, which differs from storing
        // an empty list.
        if (!threads.isEmpty()) storeRaw(prefkeys::aiThreads, threads);
        if (!legacy.isEmpty()) storeRaw(prefkeys::aiLegacy, legacy);
        AiPageState s(global());
        QCOMPARE(s.messages().size(), migrated);
        QCOMPARE(saved().size(), 1);
        QCOMPARE(saved().first().value("projectKey").toString(), QStringLiteral("global"));
    }

    void openingPicksTheScopesLatestThread() {
        // Thread 3 is the newest in app:7 and comes last in the list, so neither position nor
        // scope alone would select it. The spaces around the scope passed below must be ignored.
        storeThreads({storedThread("1", "global", {msg("user", "全局")}, "2026-01-02T08:00:00.000000"),
                      storedThread("2", "app:7", {msg("user", "旧的")}, "2026-01-01T08:00:00.000000"),
                      storedThread("3", "app:7", {msg("user", "新的")}, "2026-01-03T08:00:00.000000")});
        AiPageState s(AiPageParams{QStringLiteral(" app:7 "), {}, {}});
        QCOMPARE(s.threadId(), QStringLiteral("3"));
        QCOMPARE(contents(s.messages()), QStringList{"新的"});
        // Opening refreshes the thread's save time.
        QVERIFY(savedThread("3").value("updatedAt").toString() >
                QStringLiteral("2026-01-03T08:00:00.000000"));
        QCOMPARE(savedThread("2").value("updatedAt").toString(),
                 QStringLiteral("2026-01-01T08:00:00.000000"));

        // A scope without threads gets a new one at the front.
        AiPageState other(app("8"));
        QCOMPARE(saved().first().value("id").toString(), other.threadId());
        QCOMPARE(saved().first().value("projectKey").toString(), QStringLiteral("app:8"));
        // The three stored threads plus the new one for app:8. Opening app:7 added none.
        QCOMPARE(saved().size(), 4);
    }

    void threadActions() {
        storeThreads({storedThread("1", "app:7", {msg("user", "别的应用")}, "2026-01-01T08:00:00.000000",
                                   QStringLiteral("七号提示"))});
        echo();
        AiPageState s(app("5", QStringLiteral("五号提示")));
        QSignalSpy toasts(&s, &AiPageState::toast);
        QSignalSpy jumps(&s, &AiPageState::jumpToBottom);
        sendAndWait(s, QStringLiteral("问"));
        const QString first = s.threadId();

        QVERIFY(s.newThread());
        // Taking the toast out leaves the next one first in the spy. It also shows that the send
        // before it raised no toast.
        QCOMPARE(toasts.takeFirst().first().toString(), QStringLiteral("已新建「应用 5」对话"));
        QVERIFY(s.threadId() != first);
        QVERIFY(s.messages().isEmpty());
        QCOMPARE(saved().first().value("id").toString(), s.threadId());
        // A new thread starts with the prompt the page was opened with.
        QCOMPARE(saved().first().value("contextPrompt").toString(), QStringLiteral("五号提示"));
        // The stored thread, the one created on opening app:5, and the one just added.
        QCOMPARE(saved().size(), 3);

        // Another scope's thread: shown as stored, nothing saved, its prompt kept.
        const QString before = savedThread("1").value("updatedAt").toString();
        QVERIFY(s.selectThread(QStringLiteral("1")));
        QCOMPARE(jumps.count(), 1);
        QCOMPARE(contents(s.messages()), QStringList{"别的应用"});
        QCOMPARE(savedThread("1").value("updatedAt").toString(), before);
        sendAndWait(s, QStringLiteral("追问"));
        // The prompt comes from the selected thread, not from the page, so the conversation of
        // app:7 is not continued with the prompt of app:5.
        QCOMPARE(bodyContents(*server().last("POST", "/ai/chat")),
                 (QStringList{"system:七号提示", "user:别的应用", "user:追问"}));
        // An unknown id is refused and thread 1 stays selected, as the clearing below acts on it.
        QVERIFY(!s.selectThread(QStringLiteral("no such")));

        QVERIFY(s.clearThread());
        QCOMPARE(toasts.takeFirst().first().toString(), QStringLiteral("当前对话已清空"));
        QVERIFY(savedThread("1").value("messages").toArray().isEmpty());
        QCOMPARE(savedThread("1").value("title").toString(), QStringLiteral("旧对话 1"));
        QCOMPARE(s.threads().size(), 3);
    }

    void historySearchesTitlesAndProjectNames() {
        QJsonObject a = storedThread("1", "global", {}, "2026-01-01T08:00:00.000000");
        a.insert("title", "录屏软件");
        a.insert("projectTitle", "Brivane助手");
        QJsonObject b = storedThread("2", "app:7", {}, "2026-01-03T08:00:00.000000");
        b.insert("title", "怎么安装");
        b.insert("projectTitle", "OBS Studio");
        QJsonObject c = storedThread("3", "app:8", {}, "2026-01-02T08:00:00.000000");
        c.insert("title", "obs 推流");
        c.insert("projectTitle", "VLC");
        const QList<QJsonObject> all{a, b, c};
        // Reduces the matches to their ids, so that each comparison covers both what was found and
        // in which order.
        const auto ids = [&](const QString& q) {
            QStringList out;
            for (const QJsonObject& t : ai::historyMatches(all, q)) out << t.value("id").toString();
            return out;
        };
        // An empty search matches everything, sorted by save time with the newest first: 3
        // January, 2 January, 1 January.
        QCOMPARE(ids(""), (QStringList{"2", "3", "1"}));
        // Thread 2 matches by its project name and thread 3 by its title in lower case, so both
        // fields are searched without regard to case.
        QCOMPARE(ids("OBS"), (QStringList{"2", "3"}));
        QCOMPARE(ids("brivane"), QStringList{"1"});
        QCOMPARE(ids("没有"), QStringList{});
    }

    void twoAssistantsEditTheSameThreadByIdAndLateAnswersJoinIt() {
        server().route("POST", "/ai/chat", [](const dev::Request& r) {
            const QString q =
                r.json().toObject().value("messages").toArray().last().toObject().value("content").toString();
            return dev::Response::json(QJsonObject{{"reply", QStringLiteral("答：") + q}})
                .withDelay(q == QStringLiteral("慢") ? 600 : 0);
        });
        auto closed = std::make_unique<AiPageState>(global());
        // Holding the returned task keeps it alive after the page that started it is destroyed.
        auto pending = closed->send(QStringLiteral("慢"));
        // Without this wait the page could be closed before its request had reached the server,
        // and the late answer would not be tested.
        QVERIFY(server().waitForRequest("POST", "/ai/chat"));
        closed.reset();  // closed while its request runs

        AiPageState open(global());
        // The question is saved when it is sent, not when it is answered, so a page opened in
        // between already shows it.
        QCOMPARE(contents(open.messages()), QStringList{"慢"});
        sendAndWait(open, QStringLiteral("快"));
        QCOMPARE(contents(open.messages()), (QStringList{"慢", "快", "答：快"}));

        // The late answer joins the thread without dropping the newer messages, and the open
        // assistant shows it.
        QTRY_COMPARE(contents(open.messages()), (QStringList{"慢", "快", "答：快", "答：慢"}));
        QCOMPARE(contents(savedThread(open.threadId()).value("messages").toArray()),
                 (QStringList{"慢", "快", "答：快", "答：慢"}));
        QCOMPARE(saved().size(), 1);
    }

    void demoRepliesNameCatalogueApps() {
        demo();
        AiPageState s(global());
        sendAndWait(s, QStringLiteral("有没有免费好用的录屏软件？"));
        const QJsonObject a = s.messages().last().toObject();
        QVERIFY(!a.value("error").toBool());
        QVERIFY(a.value("content").toString().contains(QStringLiteral("**OBS Studio**")));
        const QJsonArray apps = a.value("apps").toArray();
        QVERIFY(!apps.isEmpty());
        dev::Catalog& catalog = dev::catalogOf(*server().demo());
        // Each suggested app must exist in the catalogue, so a reply cannot point to an id that
        // has no card.
        for (const QJsonValue& v : apps) QVERIFY(catalog.card(json::integer(v.toObject(), "id")));
        QCOMPARE(a.value("steps").toArray().first().toObject().value("tool").toString(),
                 QStringLiteral("search_site"));

        // A project assistant answers about its project.
        const QJsonObject obs = *catalog.card(1102);
        AiPageState p(app("1102", projectAiPrompt(obs, {}, QStringLiteral("教我使用"))));
        sendAndWait(p, QStringLiteral("教我用「OBS Studio」。"));
        const QJsonObject b = p.messages().last().toObject();
        // The first app listed must be the project the page was opened for.
        QCOMPARE(json::str(b.value("apps").toArray().first().toObject(), "title"),
                 QStringLiteral("OBS Studio"));
        QStringList tools;
        for (const QJsonValue& step : b.value("steps").toArray()) tools << json::str(step.toObject(), "tool");
        QVERIFY(tools.contains(QStringLiteral("search_project_docs")));
        QVERIFY(b.value("content").toString().contains(
            QStringLiteral("https://github.com/obsproject/obs-studio")));
    }

    void demoDailyLimitsRefuseWithTheBackendsText() {
        // One question a day for guests and two for signed-in users, so each limit is reached
        // within a few sends.
        demo(1, 2);
        AiPageState s(global());
        sendAndWait(s, QStringLiteral("录屏"));
        QVERIFY(!s.messages().last().toObject().value("error").toBool());
        sendAndWait(s, QStringLiteral("截图"));
        // Compares the whole object, so an error message holds these three keys and nothing else,
        // not even an id.
        QCOMPARE(
            s.messages().last().toObject(),
            (QJsonObject{{"role", "assistant"},
                         {"content", QStringLiteral("今天的 1 次免费提问已经用完了，登录后每天可以问 2 次")},
                         {"error", true}}));

        QVERIFY(signInDemo(*_gateway.backend));
        // Both succeed although a guest question was already used, so the signed-in allowance of 2
        // is counted separately from the guest one.
        for (const char* q : {"录屏", "截图"}) {
            sendAndWait(s, QString::fromUtf8(q));
            QVERIFY(!s.messages().last().toObject().value("error").toBool());
        }
        sendAndWait(s, QStringLiteral("PDF"));
        QCOMPARE(s.messages().last().toObject().value("content").toString(),
                 QStringLiteral("今天的 2 次 AI 提问已经用完了，明天再来吧"));
    }
};

// Supplies main() and runs the test slots. The moc output has to be included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAiState)
#include "test_ai_state.moc"
