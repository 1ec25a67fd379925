#pragma once

#include "shell/shell_tabs.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>

class DesktopPane;
class Navigator;
class QKeyEvent;
class ShellSidePanel;
class ShellTitleBar;
class TabStack;

// The delays of what the shell starts; tests lengthen or shorten them.
struct ShellTiming {
    std::chrono::milliseconds forcedSync{1500};
    std::chrono::milliseconds updateCheck{3000};
    std::chrono::milliseconds syncPeriod{300 * 1000};
};

// The desktop shell: the title bar with its menus, the side panel and the content pane
// with the six tab screens. It owns the close interception of the window.
class Shell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabs = kShellTabCount;

    explicit Shell(QWidget* parent = nullptr);
    ~Shell() override;

    static ShellTiming& timing();

    ShellTab currentTab() const { return _tab; }
    bool isBuilt(ShellTab tab) const { return _built.contains(tab); }
    // The layer of a tab that has been shown, else nullptr.
    QWidget* tabLayer(ShellTab tab) const;
    Navigator* contentNavigator() const;
    ShellSidePanel* sidePanel() const { return _side; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TestShell;

    void buildFrame();
    void rebuild();
    void startServices();

    void _go(ShellTab tab);
    bool _back();
    bool _key(QKeyEvent* event);
    QWidget* _content();
    QCoro::Task<> _submit();
    QCoro::Task<> _userCard();
    void _desktopMenuAction(MenuAction action);
    QCoro::Task<> _runMenuAction(MenuAction action);
    void _toggleDesktopMaximize();
    QCoro::Task<> onWindowClose();
    void onLifecycle(Qt::ApplicationState state);
    bool isOverShell(QObject* watched) const;
    QWidget* _tabLayer(ShellTab tab);

    bool _closing = false;
    DesktopPane* _pane = nullptr;
    ShellTab _tab = ShellTab::Home;
    QSet<ShellTab> _built{ShellTab::Home};
    QTimer* _syncTimer = nullptr;
    QVariantAnimation _rv;

    QPointer<ShellTitleBar> _bar;
    ShellSidePanel* _side = nullptr;
    TabStack* _stack = nullptr;
};
