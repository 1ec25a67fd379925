#pragma once

#include "community/topic_logic.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>

class QTextDocument;
class QVBoxLayout;

// A topic's text drawn from pieces (plain text, links, tags and the "详情" link) through a
// document that is built piece by piece, never parsed from markup. Selectable, as tall as
// its text at any width; links go to onLink with their own text.
class TopicText : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr double kPx = 14.5;
    static constexpr double kLineHeight = 1.75;
    static constexpr QRgb kLink = 0xFF0B6BD8;
    // The piece kind of the fold's "详情" link.
    static constexpr int kDetails = 100;

    struct Part {
        int kind;  // topic::Piece::Kind, or kDetails
        QString text;
    };
    static QList<Part> partsOf(const QList<topic::Piece>& pieces);

    explicit TopicText(QWidget* parent = nullptr);
    void setParts(QList<Part> parts);
    const QList<Part>& parts() const { return _parts; }
    QString plainText() const;
    void setOnLink(std::function<void(QString)> onLink) { _onLink = std::move(onLink); }
    void setOnDetails(std::function<void()> onDetails) { _onDetails = std::move(onDetails); }

    // Fills `doc` with the parts in the body style, laid out once, at `width` when one is given.
    static void fill(QTextDocument& doc, const QList<Part>& parts, const QColor& ink, const QColor& link,
                     int width = 0);
    // Lines and height of `doc` at `width`.
    struct Measure {
        int lines;
        int height;
    };
    static Measure measure(QTextDocument& doc, int width);
    // The lines `parts` take at `width` (counted up to one more than `most`) and where
    // each of the first `most` of them ends, without building a document.
    struct Lines {
        int count = 0;
        QList<int> ends;
    };
    static Lines lines(const QList<Part>& parts, int width, int most);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void rebuild();

    QList<Part> _parts;
    std::function<void(QString)> _onLink;
    std::function<void()> _onDetails;
    QColor _ink;
    QColor _link;
    mutable std::unique_ptr<QTextDocument> _measure;
    mutable std::map<int, int> _heights;
};

struct TopicBodyArgs {
    QString text = {};
    bool expanded = false;
    // The backend cut the text: unfolding fetches the whole through onLoad first.
    bool more = false;
    std::function<void()> onView = {};
    std::function<QCoro::Task<bool>()> onLoad = {};
    std::function<void(QString)> onLink = {};  // empty: the leave-the-app sheet
};

// A topic's body: folded to five lines with "…" and the link "详情" at the cut, unfolded
// in place with its links and tags and "收起" after it.
class TopicBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLines = 5;

    explicit TopicBody(TopicBodyArgs args, QWidget* parent = nullptr);
    // A new text from the card; the fold state stays.
    void setText(QString text, bool more);

    bool isExpanded() const { return _expanded; }
    // Needs a cut (more than five lines, or the backend cut it).
    bool isFoldable(int width) const;
    TopicText* textView() const { return _view; }
    QWidget* collapseButton() const { return _collapse; }
    // The unfold that "详情" runs.
    QCoro::Task<> unfold();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Fold {
        bool foldable = false;
        int cut = -1;  // characters shown while folded, found when first shown
        int lo = 0;    // where the search for the cut starts and ends
        int hi = 0;
        int cutHeight = -1;
        int fullHeight = -1;
    };
    Fold& foldAt(int width) const;
    int cap(int width) const;
    int cutAt(int width) const;
    QList<TopicText::Part> foldedParts(int k) const;
    int fiveLines() const;
    QList<TopicText::Part> shownParts(int width) const;
    void apply();
    int textWidth(int width) const;

    TopicBodyArgs _a;
    QString _text;
    QStringList _chars;
    QList<int> _charEnds;  // where each character ends in the text
    bool _expanded;
    bool _unfolding = false;
    TopicText* _view = nullptr;
    QWidget* _collapse = nullptr;
    mutable std::map<int, Fold> _folds;
    std::unique_ptr<QTextDocument> _probe;
    int _appliedWidth = -1;
};
