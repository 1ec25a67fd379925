#pragma once

#include "shell/shell_tabs.h"

#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <vector>

// One side-panel entry: the tab it opens, its label and its line-icon paths.
struct SideEntryInfo {
    ShellTab tab;
    QString label;
    QStringList stroked;
    QStringList filled;
};

// The side entries in their order.
const std::vector<SideEntryInfo>& sideEntries();

// A 42-high side entry; selection and collapsing animate over 160 ms.
class SideEntry : public QWidget {
    Q_OBJECT
public:
    SideEntry(SideEntryInfo item, std::function<void()> onTap, QWidget* parent = nullptr);

    ShellTab tab() const { return _info.tab; }
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    void setCollapsed(bool collapsed);
    // The colour of icon and label now.
    QColor foreground() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SideEntryInfo _info;
    std::function<void()> _onTap;
    bool _selected = false;
    bool _collapsed = false;
    QVariantAnimation _sel;
    QVariantAnimation _fold;
};

// The side panel: header with the collapse toggle, the entries, "提交项目" and the user
// card at the bottom. Its width animates between 218 and 68 over 180 ms.
class ShellSidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExpandedWidth = 218;
    static constexpr int kCollapsedWidth = 68;

    ShellSidePanel(std::function<void(ShellTab)> onEntry, std::function<void()> onSubmit,
                   std::function<void()> onUserCard, QWidget* parent = nullptr);

    void setCurrent(ShellTab tab);
    bool isCollapsed() const { return _collapsed; }
    void setCollapsed(bool collapsed);
    // Redraws the user card from Api.me.
    void refreshUser();
    QString userCardText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildSide();

    std::function<void(ShellTab)> _onEntry;
    std::function<void()> _onSubmit;
    std::function<void()> _onUserCard;
    ShellTab _current = ShellTab::Home;
    bool _collapsed = false;
    QVariantAnimation _width;
    class QVBoxLayout* _col = nullptr;
    QWidget* _headerLabel = nullptr;
    class SideToggle* _toggle = nullptr;
    std::vector<SideEntry*> _entries;
    class SubmitButton* _submit = nullptr;
    class UserCard* _card = nullptr;
};
