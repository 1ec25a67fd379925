#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

class SwitchRow;

// The notification switches: one per message type, the update prompt and the cat's talk.
// Pushed from the shell's menu and the messages page.
class NotifySettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit NotifySettingsPage(QWidget* parent = nullptr);

    // The row of a preference key ("bv_n_like", "bv_n_update", …).
    SwitchRow* row(const QString& key) const { return _rows.value(key); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SwitchRow* addRow(const QString& key, QString title, QString subtitle);
    void change(const QString& key, bool value);

    QHash<QString, SwitchRow*> _rows;
};
