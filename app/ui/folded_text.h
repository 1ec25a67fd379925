#pragma once

#include "ui/style.h"

#include <QWidget>

class ElidedLabel;
class TapArea;

struct FoldedTextArgs {
    QString text;
    double px = 14;
    int weight = 400;
    ColorRef color;
    double lineHeight = 0;
};

// Plain outside text of any length, written by people to be read whole (a comment, a
// description). Up to kFoldUnits it shows as it is; a longer one shows its start and
// "展开", which opens it up to kOpenUnits; beyond that a note says the rest is not shown.
// So a few megabytes cost no more than a long page of text, laid out.
class FoldedText : public QWidget {
    Q_OBJECT
public:
    // Far above what people write in a comment (about fifty lines at a page's width).
    static constexpr qsizetype kFoldUnits = 2000;
    static constexpr qsizetype kOpenUnits = 8000;

    explicit FoldedText(FoldedTextArgs args, QWidget* parent = nullptr);

    QString text() const { return _text; }
    bool isFolded() const;
    bool isOpen() const { return _open; }
    void open();
    ElidedLabel* label() const { return _label; }

private:
    void apply();

    QString _text;
    bool _open = false;
    ElidedLabel* _label = nullptr;
    TapArea* _more = nullptr;
    ElidedLabel* _note = nullptr;
};
