#pragma once

#include "ui/style.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QTextBrowser>

#include <qcoro/qcorotask.h>

#include <functional>

struct HtmlViewArgs {
    QString html = {};
    double fontPx = 15;
    double lineHeight = 1.75;  // a multiple of the text size
    ColorRef color = {};       // empty: C.ink
    // Every tapped link goes here; none: links do nothing.
    std::function<void(QString)> onLink = {};
};

// Rich text from outside: selectable, as tall as its document (the page scrolls, not the
// text). It opens nothing by itself and fetches only http(s) pictures; every other
// resource (files, style sheets, other schemes) is refused.
class HtmlView : public QTextBrowser {
    Q_OBJECT
public:
    explicit HtmlView(HtmlViewArgs args, QWidget* parent = nullptr);

    QString source() const { return _a.html; }
    // The addresses of the pictures asked for so far.
    QStringList askedPictures() const { return _asked.values(); }

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QCoro::Task<> fetchPicture(QUrl url);
    // A picture no wider than the text; the original is kept for the next width.
    QImage fitted(const QImage& picture) const;
    void refitPictures();
    void applyFormat();
    void applyInk();
    void fitHeight();

    HtmlViewArgs _a;
    QSet<QString> _asked;
    QHash<QString, QImage> _pictures;
};
