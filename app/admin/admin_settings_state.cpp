/*
 * Loads two settings records, holds their values while they are edited and posts them back in one
 * save. Each load fills its own fields after a good answer and then emits its own signal, so one
 * record can fail while the other is usable. save() builds its bodies from the same fields the
 * setters change. The object may be destroyed during an await, so its coroutines check a QPointer
 * before they touch it again.
 */
#include "admin/admin_settings_state.h"

#include "account/vip.h"
#include "admin/admin_settings_logic.h"
#include "core/api.h"
#include "core/api_error.h"
#include "core/json.h"
#include "core/request_failure.h"

#include <QPointer>

namespace {

const QString kSettings = QStringLiteral("/admin/settings");
const QString kOps = QStringLiteral("/admin/ops");

// The outcome of a load whose answer must be a map.
QCoro::Task<RequestOutcome> mapOf(QString path) {
    // Awaited apart.
    QCoro::Task<RequestOutcome> request = outcomeOf(Api::I().get(path, false));
    RequestOutcome outcome = co_await std::move(request);
    // An answer that arrives but is no object, such as a list or null, becomes a failure here, so
    // the callers can use toObject() without taking an empty object for real values.
    if (!outcome.failure && !outcome.answer.isObject())
        outcome.failure = QStringLiteral("加载失败，请稍后再试");
    co_return outcome;
}

}  // namespace

AdminSettingsState::AdminSettingsState(QObject* parent) : QObject(parent) {}

void AdminSettingsState::load() {
    // A record that has arrived is not fetched again, so a repeated load() does not replace edits
    // that are waiting to be saved.
    if (!_loading && !_loaded) _loadSettings();
    if (!_opsLoaded) _loadOps();
}

QCoro::Task<> AdminSettingsState::_loadSettings() {
    QPointer self(this);
    _loading = true;
    _loadError.reset();
    Q_EMIT settingsChanged();
    // Awaited apart.
    QCoro::Task<RequestOutcome> request = mapOf(kSettings);
    const RequestOutcome outcome = co_await std::move(request);
    if (!self) co_return;
    _loading = false;
    if (outcome.failure) {
        _loadError = outcome.failure;
        Q_EMIT settingsChanged();
        Q_EMIT say(*outcome.failure);
        co_return;
    }
    const QJsonObject s = outcome.answer.toObject();
    // Every known key gets an entry, "" when the answer lacks it, so no text from before the load
    // stays behind.
    for (const QString& key : admin::settings::textKeys())
        _texts.insert(key, admin::settings::fieldText(s.value(key)));
    _registerOpen = admin::settings::switchOn(s.value(QStringLiteral("register_open")));
    _mirrorAuto = admin::settings::switchOn(s.value(QStringLiteral("mirror_auto")));
    _mirrorTotal = json::integer(s, QStringLiteral("mirror_total"));
    _mirrorAutoCount = json::integer(s, QStringLiteral("mirror_auto_count"));
    _lastSync = json::obj(s, QStringLiteral("github_last_sync"));
    _nextSync = json::integer(s, QStringLiteral("github_next_sync"));
    // Set after the fields and before the signal: a slot that asks loaded() finds true together
    // with complete values.
    _loaded = true;
    Q_EMIT settingsChanged();
}

QCoro::Task<> AdminSettingsState::_loadOps() {
    QPointer self(this);
    _opsFailed = false;
    // Awaited apart.
    QCoro::Task<RequestOutcome> request = mapOf(kOps);
    const RequestOutcome outcome = co_await std::move(request);
    if (!self) co_return;
    if (outcome.failure) {
        // _opsLoaded stays false, so save() leaves this record out and a later load() asks for it
        // again.
        _opsFailed = true;
        Q_EMIT opsChanged();
        co_return;
    }
    const QJsonObject o = outcome.answer.toObject();
    _donateItems = json::str(o, QStringLiteral("donate_items"));
    _notices = json::str(o, QStringLiteral("notices"));
    _mode = json::str(o, QStringLiteral("mode"), QStringLiteral("vip"));
    _opsLoaded = true;
    Q_EMIT opsChanged();
}

void AdminSettingsState::setSaving(bool saving) {
    _saving = saving;
    Q_EMIT savingChanged();
}

QCoro::Task<> AdminSettingsState::save() {
    // Both checks and setSaving(true) run before the first await, so a second call during a save
    // ends here.
    if (!_loaded || _saving) co_return;
    QPointer self(this);
    setSaving(true);
    // Both bodies and withOps are fixed before anything is sent. Edits made during the requests
    // are not part of this save, and an operations load that finishes meanwhile cannot cause the
    // blanks captured here to be posted.
    const QJsonObject settings = admin::settings::settingsBody(_texts, _registerOpen, _mirrorAuto);
    const bool withOps = _opsLoaded;
    const QJsonObject ops = admin::settings::opsBody(_mode, _donateItems, _notices);
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> first = Api::I().post(kSettings, settings);
        // An ApiError here skips the second post. If the second post fails instead, the settings
        // are already sent, and the user still gets the failure text.
        co_await std::move(first);
        if (withOps) {
            QCoro::Task<QJsonValue> second = Api::I().post(kOps, ops);
            co_await std::move(second);
        }
        if (self) Q_EMIT say(QStringLiteral("已保存，APP 和网站立即生效"));
        // These two refreshes concern the whole app, so they run even if this object is gone by
        // now.
        Vip::refreshInBackground();
        Api::I().sync(true);
    } catch (const ApiError& e) {
        if (self) Q_EMIT say(e.message);
    }
    // Reached after success and after a caught ApiError alike, so a failed save can be repeated.
    if (self) setSaving(false);
}
