#pragma once

#include "ui/ui.h"

#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppRow;
class CellGrid;
class PageScroll;
class PickChip;
class QVBoxLayout;

// A special in the home page's strip (width 268) and in the grid of all specials (width 0:
// it fills its cell). Tapping it opens the special.
class SpecialCard : public Brutal {
    Q_OBJECT
public:
    explicit SpecialCard(QJsonObject special, int width = 0, QWidget* parent = nullptr);

    QJsonObject special() const { return _special; }
    QColor color() const;
    // The addresses of the icon tiles, the first on top.
    QStringList icons() const { return _icons; }
    QString countText() const;
    ElidedLabel* titleLabel() const { return _title; }
    ElidedLabel* subtitleLabel() const { return _subtitle; }

private:
    QJsonObject _special;
    QStringList _icons;
    ElidedLabel* _title = nullptr;
    ElidedLabel* _subtitle = nullptr;
};

// All specials in a grid of 1 to 3 columns.
class SpecialsPage : public QWidget {
    Q_OBJECT
public:
    explicit SpecialsPage(QWidget* parent = nullptr);
    ~SpecialsPage() override;

    QList<SpecialCard*> cards() const { return _cards; }
    int columns() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> watch();
    void build();

    PageScroll* _scroll = nullptr;
    QVBoxLayout* _body = nullptr;
    CellGrid* _grid = nullptr;
    std::optional<QList<QJsonObject>> _list;
    std::optional<QString> _failure;
    QList<SpecialCard*> _cards;
    int _watch = 0;
};

// One special: its hero, description, topic chips (AI special) and apps.
class SpecialPage : public QWidget {
    Q_OBJECT
public:
    explicit SpecialPage(QJsonObject special, QWidget* parent = nullptr);
    ~SpecialPage() override;

    QJsonObject special() const { return _special; }
    bool loaded() const { return _loaded; }
    QString selectedTopic() const { return _topic; }
    QStringList topics() const;
    QString effectiveTopic() const;
    QList<PickChip*> topicChips() const { return _chips; }
    // The app rows shown, in order.
    QList<AppRow*> rows() const { return _rows; }
    void chooseTopic(QString topic);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> watch();
    void build();
    void buildHero();
    void buildDesc();
    void buildTopics();
    void buildApps();

    QJsonObject _special;
    bool _loaded = false;
    QString _topic;
    std::optional<QString> _failure;
    PageScroll* _scroll = nullptr;
    QWidget* _hero = nullptr;
    QWidget* _desc = nullptr;
    QWidget* _topicsBox = nullptr;
    QWidget* _apps = nullptr;
    QList<PickChip*> _chips;
    QList<AppRow*> _rows;
    int _watch = 0;
};

// Push the pages with `slide` on the navigator of `context`; complete when they close.
QCoro::Task<> openSpecial(QWidget* context, QJsonObject special);
QCoro::Task<> openSpecials(QWidget* context);
