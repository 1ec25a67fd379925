#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class ArticlesState;
class HtmlView;
class IconBtn;
class PageScroll;
class QVBoxLayout;

// All of the store's articles, a page of 12 at a time as the list nears its end (or while
// it is too short to scroll).
class ArticlesPage : public QWidget {
    Q_OBJECT
public:
    explicit ArticlesPage(QWidget* parent = nullptr);

    ArticlesState* state() const { return _state; }
    PageScroll* scroll() const { return _scroll; }
    // The article rows shown, in order.
    QList<QWidget*> rows() const { return _rows; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void buildStatus();
    void appendRows();
    // `scrolled`: the reader moved the list; otherwise its length changed.
    void checkEnd(bool scrolled);

    ArticlesState* _state = nullptr;
    PageScroll* _scroll = nullptr;
    QVBoxLayout* _status = nullptr;
    QVBoxLayout* _list = nullptr;
    QList<QWidget*> _rows;
    bool _checkQueued = false;
};

// One article: the record it was opened with at once, the full one (with its body) once it
// has arrived. Links in the body ask before they leave the app.
class ArticlePage : public QWidget {
    Q_OBJECT
public:
    explicit ArticlePage(QJsonObject article, QWidget* parent = nullptr);

    // The loaded article when there is one, else the given record.
    QJsonObject shown() const { return _loaded.value_or(_given); }
    bool loaded() const { return _loaded.has_value(); }
    std::optional<QString> error() const { return _error; }
    HtmlView* body() const { return _body; }
    IconBtn* shareButton() const { return _share; }

    // The address a link of the body leads to, resolved against the article's own address.
    QString linkTarget(const QString& href) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> load();
    void build();
    void share();

    QJsonObject _given;
    std::optional<QJsonObject> _loaded;
    std::optional<QString> _error;
    PageScroll* _scroll = nullptr;
    IconBtn* _share = nullptr;
    HtmlView* _body = nullptr;
};
