/*
 * Shows a long text in stages, with apply() deriving the label's text and the visibility of the
 * button and the note from _text and _open. Opening is one way: open() sets the flag once and
 * applies again.
 */
#include "ui/folded_text.h"

#include "core/text_cut.h"
#include "core/theme.h"
#include "ui/elided_label.h"
#include "ui/tap_area.h"

#include <QPointer>
#include <QVBoxLayout>

FoldedText::FoldedText(FoldedTextArgs args, QWidget* parent) : QWidget(parent), _text(std::move(args.text)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    _label = ui::label(QString(), args.px, args.weight, std::move(args.color), 0, args.lineHeight);
    _label->setObjectName(QStringLiteral("foldedLabel"));
    column->addWidget(_label);

    QPointer<FoldedText> self(this);
    _more = new TapArea([self] {
        if (self) self->open();
    });
    _more->setObjectName(QStringLiteral("foldedMore"));
    _more->setFocusPolicy(Qt::TabFocus);
    _more->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* moreRow = new QVBoxLayout(_more);
    moreRow->setContentsMargins(0, 2, 0, 2);
    moreRow->addWidget(ui::label(QStringLiteral("展开"), 12.5, 800, &C::blueText, 1));
    column->addWidget(_more, 0, Qt::AlignLeft);

    _note = ui::label(QStringLiteral("内容太长，后面的部分不再显示"), 12, 600, &C::ink3, 1);
    _note->setObjectName(QStringLiteral("foldedNote"));
    column->addWidget(_note);
    // Comes last because it uses all three children, and showing a widget that has no parent yet
    // would open it as a window.
    apply();
}

bool FoldedText::isFolded() const {
    return _text.size() > (_open ? kOpenUnits : kFoldUnits);
}

void FoldedText::open() {
    if (_open || !isFolded()) return;
    _open = true;
    apply();
}

void FoldedText::apply() {
    const qsizetype limit = _open ? kOpenUnits : kFoldUnits;
    // 5000 units are cut at 2000, then shown whole once open; 9000 stay cut at 8000, with the note
    // in place of the button.
    const bool cut = _text.size() > limit;
    _label->setText(cut ? textcut::head(_text, limit) + QChar(0x2026) : _text);
    _more->setVisible(cut && !_open);
    _note->setVisible(cut && _open);
}
