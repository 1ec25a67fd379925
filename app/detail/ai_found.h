#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <qcoro/qcorotask.h>

class ElidedLabel;
class QVBoxLayout;

// The card under an assistant reply that names apps or repositories: one line with the
// count and a few icons, and on a tap the apps as catalogue rows and the repositories as
// full cards. Repositories known only from a link in the reply show as small link rows
// until their details, asked for on the first expansion, have arrived.
class AiFound : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOpenMs = 260;
    static constexpr int kTurnMs = 200;
    static constexpr int kMaxIcons = 3;

    // `repos`: the reply's repositories first, then the link-only ones ("linkOnly" true).
    AiFound(QJsonArray apps, QJsonArray repos, QWidget* parent = nullptr);

    bool isOpen() const { return _open; }
    const QHash<QString, QJsonObject>& details() const { return _details; }
    const QSet<QString>& requested() const { return _requested; }
    // The picture addresses the header shows, at most three.
    QStringList iconUrls() const;
    QString titleText() const;
    QString summaryText() const;
    // The shown form of a repository: its loaded details when there are any.
    QJsonObject _display(const QJsonObject& repo) const;

    void _toggle();
    QCoro::Task<> _loadRepo(QJsonObject repo, QString key);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Header;
    class Toggle;
    void buildHeader();
    void buildList();
    void placeParts();
    // The list's own height, and the height of the part shown while it opens or closes.
    int contentHeight(int width) const;
    int shownListHeight(int width) const;

    QJsonArray _apps;
    QJsonArray _repos;
    bool _open = false;
    QHash<QString, QJsonObject> _details;
    QSet<QString> _requested;
    Header* _header = nullptr;
    QWidget* _clip = nullptr;  // shows the top of the list while its height animates
    QWidget* _list = nullptr;
    QVBoxLayout* _listColumn = nullptr;
    QVariantAnimation _grow;  // 0 closed … 1 open, with its curve applied
    double _fromHeight = 0;   // of the list when the last change began
};
