#pragma once

#include "mascot/cat_talk.h"

#include <QWidget>

class AdminSettingsState;
class ElidedLabel;
class Field;
class PillBtn;
class QVBoxLayout;
class SwitchRow;

namespace admin {
class ConsolePage;
}  // namespace admin

// The store owner's operations settings: notices, home sections, monetisation, membership
// prices, the client versions on offer, GitHub download lines, featured apps, AI
// allowances and registration, saved at once with one button.
class AdminSettingsPage : public QWidget {
    Q_OBJECT
public:
    // The red of failures in the sync card; on the light cards a deeper red keeps it readable.
    static constexpr QRgb kFailure = 0xFFFF6B5B;
    static constexpr QRgb kFailureOnLight = 0xFFC62F22;
    static constexpr int kModeMs = 180;

    explicit AdminSettingsPage(QWidget* parent = nullptr);

    AdminSettingsState* state() const { return _state; }
    // The field of a setting (or of "notices" and "donate_items"), once the form is built.
    Field* field(const QString& key) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void buildForm(QVBoxLayout* col);
    void buildMode();
    void fillOps();
    void buildSaveButton();
    QWidget* buildSyncCard();
    Field* addField(QVBoxLayout* into, const char* key, const QString& label, const QString& hint = {},
                    int minLines = 1, int maxLines = 1, bool number = false);
    QWidget* pair(Field* a, Field* b);

    AdminSettingsState* _state = nullptr;
    admin::ConsolePage* _page = nullptr;
    QVBoxLayout* _modeBox = nullptr;
    QWidget* _selector = nullptr;
    ElidedLabel* _modeNote = nullptr;
    ElidedLabel* _opsNote = nullptr;
    PillBtn* _save = nullptr;
    bool _built = false;
    // The floating cat would sit on the save bar.
    CatHide _catHidden;
};
