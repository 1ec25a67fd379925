#pragma once

#include "admin/admin_app_form.h"
#include "ui/navigator.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class Field;
class PageScroll;
class PillBtn;
class QVBoxLayout;
class SwitchRow;

// Every field of one catalogue app, edited locally and sent back whole. The push completes
// with true after a save; leaving with unsaved changes asks first.
class AdminAppEditPage : public QWidget, public PopGuard {
    Q_OBJECT
public:
    static constexpr QRgb kSave = 0xFF0B6BD8;

    explicit AdminAppEditPage(qint64 id, QWidget* parent = nullptr);

    qint64 id() const { return _id; }
    const std::optional<QJsonObject>& data() const { return _data; }
    bool saving() const { return _saving; }
    // The form as typed now.
    admin::AppForm form() const;
    bool dirty() const;
    Field* field(const char* name) const;
    SwitchRow* pinnedRow() const { return _pinnedRow; }
    PillBtn* saveButton() const { return _saveBtn; }

    QCoro::Task<> _load();
    QCoro::Task<> _save();

    QCoro::Task<bool> allowPop() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void buildTerms();
    void terms(QVBoxLayout* into, const QString& heading, const QJsonArray& options, QList<qint64>& set);
    void setSaving(bool saving);

    qint64 _id;
    std::optional<QJsonObject> _data;
    admin::AppForm _loaded;
    admin::AppForm _state;  // switch and chips; the texts live in the fields
    bool _saving = false;
    bool _saved = false;
    PageScroll* _scroll = nullptr;
    QVBoxLayout* _terms = nullptr;
    SwitchRow* _pinnedRow = nullptr;
    PillBtn* _saveBtn = nullptr;
};
