#pragma once

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The operations settings apart from their screen: the two records "/admin/settings" and
// "/admin/ops", loaded side by side, edited here and saved with one action. The
// operations record is sent only when it was loaded, so a failed load never overwrites
// the store's values with the page's blanks.
class AdminSettingsState : public QObject {
    Q_OBJECT
public:
    explicit AdminSettingsState(QObject* parent = nullptr);

    // Starts both loads.
    void load();

    // The settings answer has arrived; until then nothing can be saved.
    bool loaded() const { return _loaded; }
    // The text of the settings load's failure, until a load succeeds.
    const std::optional<QString>& loadError() const { return _loadError; }
    bool saving() const { return _saving; }

    QString text(const QString& key) const { return _texts.value(key); }
    void setText(const QString& key, QString text) { _texts.insert(key, std::move(text)); }
    bool registerOpen() const { return _registerOpen; }
    void setRegisterOpen(bool on) { _registerOpen = on; }
    bool mirrorAuto() const { return _mirrorAuto; }
    void setMirrorAuto(bool on) { _mirrorAuto = on; }
    qint64 mirrorTotal() const { return _mirrorTotal; }
    qint64 mirrorAutoCount() const { return _mirrorAutoCount; }
    const QJsonObject& lastSync() const { return _lastSync; }
    qint64 nextSync() const { return _nextSync; }

    // The operations record, and whether it arrived (its fields are not saved otherwise).
    bool opsLoaded() const { return _opsLoaded; }
    bool opsFailed() const { return _opsFailed; }
    const QString& mode() const { return _mode; }
    void setMode(QString mode) { _mode = std::move(mode); }
    const QString& donateItems() const { return _donateItems; }
    void setDonateItems(QString text) { _donateItems = std::move(text); }
    const QString& notices() const { return _notices; }
    void setNotices(QString text) { _notices = std::move(text); }

    // Saves both records, unless the settings are not loaded or a save is running.
    QCoro::Task<> save();

Q_SIGNALS:
    void settingsChanged();
    void opsChanged();
    void savingChanged();
    // A text for the user: a failure or the confirmation of a save.
    void say(QString text);

private:
    QCoro::Task<> _loadSettings();
    QCoro::Task<> _loadOps();
    void setSaving(bool saving);

    QMap<QString, QString> _texts;
    bool _registerOpen = true;
    bool _mirrorAuto = true;
    bool _loaded = false;
    bool _loading = false;
    std::optional<QString> _loadError;
    bool _saving = false;
    qint64 _mirrorTotal = 0;
    qint64 _mirrorAutoCount = 0;
    QJsonObject _lastSync;
    qint64 _nextSync = 0;
    bool _opsLoaded = false;
    bool _opsFailed = false;
    QString _mode = QStringLiteral("vip");
    QString _donateItems;
    QString _notices;
};
