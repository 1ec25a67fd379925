#pragma once

#include <QJsonObject>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class CellGrid;
class NBadge;
class QVBoxLayout;
class RefreshScroll;

// The personal tab (tab 4 of the shell): who is signed in or the invitation to sign in,
// the membership or donation offer, the console for administrators, the shortcuts to the
// personal lists and tools, and sign-out. It follows Api.me, the unread notifications and
// the membership state, and refreshes the user itself.
class MePage : public QWidget {
    Q_OBJECT
public:
    explicit MePage(QWidget* parent = nullptr);

    // The refresh of a pull, of the opening and of every Api.pulse.
    QCoro::Task<> _refreshMe();

    RefreshScroll* scroll() const { return _scroll; }
    // The bell's badge; null while signed out.
    NBadge* bell() const { return _bell; }
    int gridColumns() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildAll();
    void buildBar();
    void buildAccount();
    void buildMembership();
    void buildConsole();
    void buildGrid();
    void buildSignOut();
    void buildFooter();

    QWidget* _head(const QJsonObject& user);
    QWidget* _guest();
    QWidget* _stat(const QString& value, const QString& label, std::function<void()> onTap);
    QWidget* _q(const QString& glyph, const QString& label, std::function<void()> onTap);

    QCoro::Task<> _open(QWidget* page);
    // Runs `then` once the user is signed in, while the page is still here.
    QCoro::Task<> _need(std::function<void()> then);
    QCoro::Task<> _signOut();
    QCoro::Task<> _login();

    RefreshScroll* _scroll = nullptr;
    QVBoxLayout* _column = nullptr;
    QVBoxLayout* _barBox = nullptr;
    QVBoxLayout* _accountBox = nullptr;
    QVBoxLayout* _membershipBox = nullptr;
    QVBoxLayout* _consoleBox = nullptr;
    QVBoxLayout* _gridBox = nullptr;
    QVBoxLayout* _signOutBox = nullptr;
    NBadge* _bell = nullptr;
    CellGrid* _grid = nullptr;
    bool _signingOut = false;
};
