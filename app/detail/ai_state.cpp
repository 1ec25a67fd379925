/*
 * Runs the conversation of one open assistant between the shared AiThreads store and the backend's
 * "/ai/chat". A question is appended to the local messages, stored and sent with the recent
 * history; its answer, or a failure text, is then appended and stored in turn. Messages marked
 * "error" are dropped before the next question and do not go into a request body. `_busy` keeps a
 * second question and the thread actions out until the answer is in. Edits made here carry `this`
 * as their origin, so the store's change signal reloads only what someone else changed.
 */
#include "detail/ai_state.h"

#include "core/api.h"
#include "core/json.h"
#include "core/time_scale.h"
#include "detail/ai_text.h"
#include "detail/ai_threads.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

// For failures that come without a text of the backend's.
const QString kNoAnswer = QStringLiteral("AI 助手暂时没有回应，请稍后再试");

bool isError(const QJsonValue& message) {
    return message.toObject().value(QLatin1String("error")).toBool(false);
}

QJsonArray withoutErrors(const QJsonArray& messages) {
    QJsonArray out;
    for (const QJsonValue& m : messages)
        if (!isError(m)) out.append(m);
    return out;
}

// Entries that are not objects are dropped, so the lists kept in a message can be read as objects
// without a further check.
QJsonArray listOfMaps(const QJsonObject& answer, const QString& key) {
    QJsonArray out;
    for (const QJsonValue& v : json::arr(answer, key))
        if (v.isObject()) out.append(v);
    return out;
}

QJsonObject failure(const QString& text) {
    return QJsonObject{{"role", "assistant"}, {"content", text}, {"error", true}};
}

QJsonObject answerMessage(const QJsonObject& answer) {
    const QJsonValue reply = answer.value(QLatin1String("reply"));
    QJsonObject m{{"role", "assistant"},
                  {"content", ai::cleanAiReply(reply)},
                  {"apps", listOfMaps(answer, QStringLiteral("apps"))},
                  {"repos", listOfMaps(answer, QStringLiteral("repos"))},
                  {"steps", listOfMaps(answer, QStringLiteral("steps"))}};
    // The test reads the raw reply, because the content above already holds the hint in its place.
    // Marked as an error, the hint goes away with the next question and is not sent back as
    // history.
    if (ai::isGarbledReply(json::text(reply))) m.insert(QStringLiteral("error"), true);
    return m;
}

}  // namespace

namespace ai {

QJsonObject chatBody(const QString& contextPrompt, const QJsonArray& messages) {
    QJsonArray out;
    const QString system = contextPrompt.trimmed();
    if (!system.isEmpty()) out.append(QJsonObject{{"role", "system"}, {"content", system}});
    const QJsonArray kept = withoutErrors(messages);
    // The window starts 12 from the end: 15 kept messages start at index 3, while 5 would give -7,
    // which the signed maximum turns into 0.
    for (qsizetype i = std::max<qsizetype>(0, kept.size() - kRequestMessages); i < kept.size(); ++i) {
        // Only role and content are sent; ids, apps, repos and steps stay local.
        const QJsonObject m = kept.at(i).toObject();
        out.append(QJsonObject{{"role", json::str(m, QStringLiteral("role"))},
                               {"content", json::str(m, QStringLiteral("content"))}});
    }
    return QJsonObject{{"messages", out}};
}

QList<QJsonObject> historyMatches(const QList<QJsonObject>& threads, const QString& search) {
    const QString needle = search.toLower();
    QList<QJsonObject> out;
    for (const QJsonObject& t : threads) {
        const QString hay =
            json::str(t, QStringLiteral("title")) + ' ' + json::str(t, QStringLiteral("projectTitle"));
        if (hay.toLower().contains(needle)) out.append(t);
    }
    // The fixed-width date text of "updatedAt" sorts as text in time order, so comparing strings
    // is enough; threads with equal stamps keep the order they came in.
    std::stable_sort(out.begin(), out.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return json::str(a, QStringLiteral("updatedAt")) > json::str(b, QStringLiteral("updatedAt"));
    });
    return out;
}

}  // namespace ai

AiPageState::AiPageState(AiPageParams params, QObject* parent) : QObject(parent), _params(std::move(params)) {
    _scope = _params.projectKey.trimmed();
    if (_scope.isEmpty()) _scope = QStringLiteral("global");
    _projectName = _params.projectTitle.trimmed();
    if (_projectName.isEmpty()) _projectName = QStringLiteral("Brivane助手");
    _timer.setInterval(timescale::ms(kStatusStepMs));
    // With the unscaled 3500 ms the steps change after 3.5, 7 and 10.5 seconds. Step 3 is the last
    // and ends the timer, so its text stays until the answer comes.
    connect(&_timer, &QTimer::timeout, this, [this] {
        _step = std::min(_step + 1, 3);
        if (_step >= 3) _timer.stop();
        _status = statusText(_step);
        Q_EMIT statusChanged();
    });
    connect(&AiThreads::I(), &AiThreads::threadChanged, this, &AiPageState::_onThreadChanged);
    _loadThreads();
}

AiPageState::~AiPageState() = default;

QString AiPageState::statusText(int step) {
    switch (step) {
        case 0:
            return QStringLiteral("正在理解你的需求");
        case 1:
            return QStringLiteral("正在搜索Brivane和 GitHub");
        case 2:
            return QStringLiteral("正在挑选最合适的");
        default:
            return QStringLiteral("马上就好");
    }
}

void AiPageState::_loadThreads() {
    AiThreads& store = AiThreads::I();
    store.ensureLoaded();
    const QList<QJsonObject> mine = store.ofScope(_scope);
    QJsonObject current;
    if (mine.isEmpty()) {
        current = AiThreads::makeThread(_scope, _projectName, _params.contextPrompt.value_or(QString()));
        store.insertFront(current);
    } else {
        current = mine.first();
    }
    _threadId = json::str(current, QStringLiteral("id"));
    _messages = json::arr(current, QStringLiteral("messages"));
    // Opening a thread also refreshes its project name and trims its stored messages to the newest
    // 60. The context prompt is written only when one was given, so opening without one keeps what
    // the thread has.
    QJsonObject keys{{"projectTitle", _projectName}, {"messages", AiThreads::newest(_messages)}};
    if (_params.contextPrompt) keys.insert(QStringLiteral("contextPrompt"), *_params.contextPrompt);
    store.setKeys(_threadId, keys, this);
}

void AiPageState::_save() {
    if (!_threadId.isEmpty()) AiThreads::I().setMessages(_threadId, _messages, this);
}

// A late answer is announced with a null origin, which cannot equal `this`, so it is shown here
// too.
void AiPageState::_onThreadChanged(const QString& id, QObject* origin) {
    // Another assistant (or a late answer) changed the thread shown here: show what it holds.
    if (origin == this || id != _threadId) return;
    const std::optional<QJsonObject> t = AiThreads::I().thread(id);
    if (!t) return;
    _messages = json::arr(*t, QStringLiteral("messages"));
    Q_EMIT changed();
}

QJsonObject AiPageState::thread() const {
    return AiThreads::I().thread(_threadId).value_or(QJsonObject());
}

QString AiPageState::threadTitle() const {
    return json::str(thread(), QStringLiteral("title"));
}

QList<QJsonObject> AiPageState::threads() const {
    return AiThreads::I().threads();
}

void AiPageState::_startTimer() {
    _step = 0;
    _status = statusText(0);
    // The interval is worked out again for each question, so it follows the time scale in force
    // now and not the one at construction.
    _timer.setInterval(timescale::ms(kStatusStepMs));
    _timer.start();
    Q_EMIT statusChanged();
}

void AiPageState::_stopTimer() {
    _timer.stop();
}

QCoro::Task<> AiPageState::send(QString text) {
    // The assistant can be closed while the request runs; this pointer is how the coroutine
    // notices.
    QPointer self(this);
    text = text.trimmed();
    if (text.isEmpty() || _busy) co_return;

    _messages = withoutErrors(_messages);
    const QString id = QString::number(AiThreads::nowMicros());
    _messages.append(QJsonObject{{"id", id}, {"role", "user"}, {"content", text}});
    // Counted after the question was added, so 1 means it is the first of the thread and gives the
    // title. That also holds for the first question after the thread was cleared.
    const auto users = std::count_if(_messages.cbegin(), _messages.cend(), [](const QJsonValue& m) {
        return json::str(m.toObject(), QStringLiteral("role")) == QLatin1String("user");
    });
    // A local copy, because the late-answer path below needs the id when the object is gone.
    const QString threadId = _threadId;
    if (users == 1) {
        AiThreads::I().setKeys(
            threadId,
            QJsonObject{{"title", AiThreads::titleOf(text)}, {"messages", AiThreads::newest(_messages)}},
            this);
    } else {
        _save();
    }
    _busy = true;
    _startTimer();
    // After the change: the question's row exists when it is anchored.
    Q_EMIT changed();
    Q_EMIT questionSent(id);

    QJsonObject answered;
    try {
        // The prompt is read back from the stored thread, and `_messages` already ends with the
        // new question.
        const QJsonObject body =
            ai::chatBody(json::str(thread(), QStringLiteral("contextPrompt")), _messages);
        auto request = Api::I().post(QStringLiteral("/ai/chat"), body);  // Awaited apart.
        const QJsonValue answer = co_await std::move(request);
        answered = answer.isObject() ? answerMessage(answer.toObject()) : failure(kNoAnswer);
    } catch (const ApiError& e) {
        answered = failure(e.message);
    } catch (const std::exception&) {
        answered = failure(kNoAnswer);
    }
    // After the wait only locals may be touched until this test has passed.
    if (!self) {
        // The assistant closed meanwhile: the answer still joins its thread.
        AiThreads::I().appendMessage(threadId, answered);
        co_return;
    }
    _stopTimer();
    _messages.append(answered);
    _save();
    // Cleared before the signal, so whoever redraws on changed() already sees the assistant as
    // ready.
    _busy = false;
    Q_EMIT changed();
}

QCoro::Task<> AiPageState::retry() {
    if (_busy) co_return;
    qsizetype last = -1;
    for (qsizetype i = _messages.size() - 1; i >= 0 && last < 0; --i)
        if (json::str(_messages.at(i).toObject(), QStringLiteral("role")) == QLatin1String("user")) last = i;
    if (last < 0) co_return;
    const QString question = json::str(_messages.at(last).toObject(), QStringLiteral("content"));
    // A blank question could not be sent again; it stays where it is.
    if (question.trimmed().isEmpty()) co_return;
    // The question is taken out because send() appends it again under a new id. For a thread of
    // one question and its error the list becomes empty, so send() treats it as the first question
    // once more.
    _messages.removeAt(last);
    _messages = withoutErrors(_messages);
    auto sending = send(question);  // Awaited apart.
    co_await std::move(sending);
}

bool AiPageState::newThread() {
    if (_busy) return false;
    const QJsonObject t =
        AiThreads::makeThread(_scope, _projectName, _params.contextPrompt.value_or(QString()));
    _threadId = json::str(t, QStringLiteral("id"));
    _messages = QJsonArray();
    // The thread has to be in the store before _save(), which finds it by its id.
    AiThreads::I().insertFront(t);
    _save();
    Q_EMIT changed();
    Q_EMIT toast(QStringLiteral("已新建「") + _projectName + QStringLiteral("」对话"));
    return true;
}

bool AiPageState::clearThread() {
    if (_busy) return false;
    // Only the messages go; the thread keeps its id, title and context prompt.
    _messages = QJsonArray();
    _save();
    Q_EMIT changed();
    Q_EMIT toast(QStringLiteral("当前对话已清空"));
    return true;
}

bool AiPageState::selectThread(const QString& id) {
    if (_busy) return false;
    // An id the store does not know leaves the current thread as it is.
    const std::optional<QJsonObject> t = AiThreads::I().thread(id);
    if (!t) return false;
    _threadId = id;
    _messages = json::arr(*t, QStringLiteral("messages"));
    Q_EMIT changed();
    Q_EMIT jumpToBottom();
    return true;
}
