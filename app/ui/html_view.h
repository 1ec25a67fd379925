#pragma once

#include "ui/style.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QTextBrowser>
#include <QTextImageFormat>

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
//
// Its whole document is laid out on the UI thread, so the work is bounded: at most
// kMaxUnits of the HTML are shown (past them the view says the rest is cut), pictures are
// drawn in boxes from their real shape within the column, and the text is laid out again
// only when the width changes.
class HtmlView : public QTextBrowser {
    Q_OBJECT
public:
    // Four times the longest real article, and laid out in about two frames.
    static constexpr qsizetype kMaxUnits = 128 * 1024;
    static QString cutNote() { return QStringLiteral("内容太长，后面的部分没有显示"); }

    explicit HtmlView(HtmlViewArgs args, QWidget* parent = nullptr);

    QString source() const { return _a.html; }
    // Whether the HTML was longer than what is shown.
    bool cut() const { return _cut; }
    // The addresses of the pictures asked for so far.
    QStringList askedPictures() const { return _asked.values(); }
    // How often the text was laid out at a new width.
    int layouts() const { return _layouts; }

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Picture {
        int position;
        QTextImageFormat format;  // as the HTML gave it
        double widthAttr;
        double heightAttr;
    };

    QCoro::Task<> fetchPicture(QUrl url);
    // A picture no wider than the text; the original is kept for the next width.
    QImage fitted(const QImage& picture) const;
    void addCutNote();
    void notePictures();
    // Gives the pictures of `url` (every picture when empty) their boxes at the text width.
    void boxPictures(const QString& url = {});
    void applyFormat();
    void applyInk();
    void fitHeight();

    HtmlViewArgs _a;
    bool _cut = false;
    QSet<QString> _asked;
    QHash<QString, QImage> _pictures;
    QSet<QString> _failed;
    QList<Picture> _boxes;
    int _width = -1;
    int _layouts = 0;
};
