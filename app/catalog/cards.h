#pragma once

#include "ui/kept_picture.h"
#include "ui/ui.h"

#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppIcon;
class ElidedLabel;
class QHBoxLayout;
class QVBoxLayout;

// The catalogue cards. Each takes an app record as it comes from the backend, the cache or
// the snapshots and reads it with defaults; tapping an app card opens the app.

// Opens the detail page of `app` on the nearest navigator of `context`; completes when the
// page is closed.
QCoro::Task<> openApp(QWidget* context, QJsonObject app);

// A list rank: italic, as wide as its digits need (never an ellipsis), at least `minWidth`.
void styleRank(ElidedLabel* rank, int minWidth);

// An app's title with its "用户投稿" and "有神评" badges.
class ResourceName : public QWidget {
    Q_OBJECT
public:
    ResourceName(QJsonObject app, bool big = false, QWidget* parent = nullptr);

    ElidedLabel* titleLabel() const { return _title; }
    QList<QWidget*> badges() const { return _badges; }
    // Whether title and badges share one row at the current width.
    bool isOneRow() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placed {
        QList<QRect> rects;  // title first, then the badges
        int height = 0;
        bool oneRow = true;
    };
    Placed place(int width) const;
    const Placed& placed(int width) const;
    void openSubmitter();

    QJsonObject _app;
    bool _big;
    ElidedLabel* _title = nullptr;
    QList<QWidget*> _badges;
    mutable QList<std::pair<int, Placed>> _placed;
};

// The list row of lists, rankings, related apps and search results.
class AppRow : public Brutal {
    Q_OBJECT
public:
    AppRow(QJsonObject app, std::optional<int> rank = std::nullopt, QString mode = {},
           bool fullSummary = false, QWidget* parent = nullptr);

    bool isNarrow() const { return _narrow; }
    AppIcon* icon() const { return _icon; }
    PillBtn* viewButton() const { return _pill; }
    ElidedLabel* summaryLabel() const { return _summary; }
    ElidedLabel* statsLabel() const { return _stats; }
    ElidedLabel* rankLabel() const { return _rank; }
    // In a cell of a fixed height the summary keeps one line in every form.
    void setOneLine(bool oneLine);
    // In a cell of a fixed height made for the narrow form the name keeps its one line.
    void setNameOneLine(bool oneLine);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildForWidth(bool narrow);
    void applySummaryLines();

    QJsonObject _app;
    bool _fullSummary;
    bool _oneLine = false;
    bool _nameOneLine = false;
    bool _narrow = false;
    bool _built = false;
    QHBoxLayout* _row = nullptr;
    ResourceName* _name = nullptr;
    ElidedLabel* _rank = nullptr;
    AppIcon* _icon = nullptr;
    ElidedLabel* _summary = nullptr;
    ElidedLabel* _stats = nullptr;
    PillBtn* _pill = nullptr;
};

// The featured card of the home page's strip, 300 wide.
class HeroCard : public QWidget {
    Q_OBJECT
public:
    HeroCard(QJsonObject app, int index, QWidget* parent = nullptr);

    QString badgeText() const;
    QRgb headerColor() const;
    bool showsScreenshot() const;
    Brutal* card() const { return _card; }

private:
    QJsonObject _app;
    int _index;
    Brutal* _card = nullptr;
};

// The masonry card of the home page; its height follows its content.
class WaterCard : public QWidget {
    Q_OBJECT
public:
    WaterCard(QJsonObject app, int index, QWidget* parent = nullptr);

    bool hasHeader() const;
    QRgb headerColor() const;
    // The icon beside the title (cards without a header band), else null.
    AppIcon* sideIcon() const { return _sideIcon; }
    QStringList tagTexts() const;
    Brutal* card() const { return _card; }
    bool isEntering() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QJsonObject _app;
    int _index;
    Brutal* _card = nullptr;
    AppIcon* _sideIcon = nullptr;
    QList<QWidget*> _tags;
    bool _played = false;
    QPointer<QObject> _entrance;
};

// The small star card, 112 wide.
class MiniCard : public Brutal {
    Q_OBJECT
public:
    explicit MiniCard(QJsonObject app, QWidget* parent = nullptr);
    ElidedLabel* statLabel() const { return _stat; }

private:
    QJsonObject _app;
    ElidedLabel* _stat = nullptr;
};

// A category drawn as a coloured folder with up to three app icons peeking out.
class FolderTile : public QWidget {
    Q_OBJECT
public:
    FolderTile(QJsonObject cat, int index, std::function<void()> onTap, QString tax,
               QWidget* parent = nullptr);

    QStringList icons() const { return _icons; }
    // How many of the icons have their picture.
    int loadedIcons() const;
    bool askedIndex() const { return _askedIndex; }
    bool topUpDone() const { return _topUpDone; }
    QRgb color() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void iconsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QCoro::Task<> topUp();
    QCoro::Task<> loadIcon(QString url);
    void paintFront(QPainter& p, const QRectF& box);
    void paintFolder(QPainter& p);

    QJsonObject _cat;
    int _index;
    // The painted folder, kept while its size, colours and pictures stay.
    KeptPicture _kept;
    QString _keptLook;
    std::function<void()> _onTap;
    QString _tax;
    QStringList _icons;
    QHash<QString, QImage> _images;
    bool _askedIndex = false;
    bool _topUpDone = false;
};

// A platform drawn as a small window.
class OsTile : public Brutal {
    Q_OBJECT
public:
    OsTile(QJsonObject platform, std::function<void()> onTap, QWidget* parent = nullptr);
    QString label() const;
    QString glyph() const;
    QRgb tileColor() const;

private:
    QJsonObject _platform;
};

// The short platform label of the console.
class OsChip : public QWidget {
    Q_OBJECT
public:
    explicit OsChip(QString os, QWidget* parent = nullptr);
    QString label() const;
    QColor color() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _os;
};
