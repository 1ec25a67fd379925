/*
 * Builds a text input with an optional label row, a framed box and a helper line, around either a
 * QLineEdit or a QPlainTextEdit. shapeOf settles the line counts and input kind first, and the
 * constructor picks the editor from them; later methods test _line or _multi, of which exactly one
 * is set. Edits by the user go through edited() to the caller's callback, while the textChanged
 * signal also reports text set by code. The plain text editor follows its text in height through
 * fitLines, and the event filter sees its Enter key before the editor does.
 */
#include "ui/fields.h"

#include "core/theme.h"
#include "ui/elided_label.h"
#include "ui/style.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kRequired = C::kCoral;
constexpr double kTextPx = 15.5;
// Goes into the editors' padding and again into the heights computed for them, so both uses have
// to stay equal.
constexpr int kTextPadY = 13;
constexpr int kBoxPadX = 14;
constexpr int kBorder = 2;
constexpr double kRadius = 14;

void applyInk(QWidget* editor) {
    // Colours are read when the field paints, so a theme change reaches the editor too.
    QPalette pal = editor->palette();
    // This runs inside paint events, and a new palette asks for another paint, so nothing is set
    // while both colours already match.
    if (pal.color(QPalette::Text) == C::ink && pal.color(QPalette::Highlight) == C::blue()) return;
    pal.setColor(QPalette::Text, C::ink);
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Highlight, C::blue());
    pal.setColor(QPalette::HighlightedText, Qt::white);
    editor->setPalette(pal);
}

// Draws the hint as a single line cut to the rect's width, so a long hint never wraps, even in a
// tall editor.
void paintHint(QWidget* on, const QRectF& rect, const QString& hint) {
    QPainter p(on);
    p.setFont(ui::font(kTextPx, 500));
    p.setPen(C::ink3);
    const QFontMetrics fm(p.font());
    p.drawText(rect, Qt::AlignLeft | Qt::AlignTop, fm.elidedText(hint, Qt::ElideRight, int(rect.width())));
}

class HintLineEdit : public QLineEdit {
public:
    QString hint;

protected:
    void paintEvent(QPaintEvent* event) override {
        applyInk(this);
        QLineEdit::paintEvent(event);
        if (!text().isEmpty() || hint.isEmpty()) return;
        // With no text the cursor stands where typing would begin, so the hint starts there.
        const QRect cursor = cursorRect();
        const QFontMetrics fm(ui::font(kTextPx, 500));
        const double y = (height() - fm.height()) / 2.0;
        paintHint(this, QRectF(cursor.center().x(), y, width() - cursor.center().x(), fm.height()), hint);
    }
};

class HintTextEdit : public QPlainTextEdit {
public:
    QString hint;
    bool singleLine = false;
    // setViewportMargins is protected in QAbstractScrollArea, hence this public way in.
    void setPadY(int pad) { setViewportMargins(0, pad, 0, pad); }

protected:
    void paintEvent(QPaintEvent* event) override {
        applyInk(this);
        QPlainTextEdit::paintEvent(event);
        if (!document()->isEmpty() || hint.isEmpty()) return;
        const QPointF origin =
            contentOffset() + QPointF(document()->documentMargin(), document()->documentMargin());
        // A scroll area's paint event belongs to its viewport, so the painter has to open on that
        // and not on the editor itself.
        paintHint(viewport(), QRectF(origin, QSizeF(viewport()->width() - origin.x(), viewport()->height())),
                  hint);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // A one-line input kind takes no line breaks.
        if (singleLine && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            // An ignored key event goes on to the parent widget, so an ancestor can still act on
            // Enter.
            event->ignore();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
    void insertFromMimeData(const QMimeData* source) override {
        if (!singleLine) return QPlainTextEdit::insertFromMimeData(source);
        QString text = source->text();
        // Breaks become spaces so that words stay apart: "a\r\nb" first turns into "a\r b", then
        // into "a b".
        text.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
        insertPlainText(text);
    }
};

// The outlined box around the input.
class FieldBox : public QWidget {
public:
    FieldBox() { setObjectName(QStringLiteral("fieldBox")); }

    // The ring follows the input's focus.
    void watch(QWidget* input) { input->installEventFilter(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintFramed(p, QRectF(rect()), kRadius, kBorder, C::paper, C::line);
        const QWidget* focus = QApplication::focusWidget();
        // The ring is drawn just inside the border, so its radius shrinks by the same amount: 14 -
        // 2 = 12.
        if (focus && isAncestorOf(focus))
            ui::paintFocusRing(p, QRectF(rect()).adjusted(kBorder, kBorder, -kBorder, -kBorder),
                               kRadius - kBorder);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only asks for a repaint; the event still reaches the input, and paintEvent looks up the
        // focus itself.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
        return QWidget::eventFilter(watched, event);
    }
};

}  // namespace

Field::Shape Field::shapeOf(const FieldArgs& args) {
    Shape s;
    if (args.obscure) {
        s.minLines = 1;
        s.maxLines = 1;
    } else {
        // The maximum is raised to 1 first because std::clamp needs its low bound not above its
        // high one. With minLines 5 and maxLines 3 both end up 3; with maxLines 0 both end up 1.
        s.maxLines = std::max(1, args.maxLines);
        s.minLines = std::clamp(args.minLines, 1, s.maxLines);
    }
    s.kind = args.keyboardType.value_or(s.maxLines == 1 ? InputKind::SingleLine : InputKind::MultiLine);
    return s;
}

Field::Field(FieldArgs args, QWidget* parent)
    : QWidget(parent),
      _shape(shapeOf(args)),
      _obscure(args.obscure),
      _maxLength(args.maxLength),
      _onChanged(std::move(args.onChanged)),
      _onSubmit(std::move(args.onSubmit)),
      _autofill(args.autofillHints) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 14);
    column->setSpacing(0);

    if (!args.label.isEmpty()) {
        auto* labelRow = new QHBoxLayout;
        labelRow->setContentsMargins(2, 0, 0, 6);
        labelRow->setSpacing(0);
        // The label may give up width and end in an ellipsis, while the star beside it has a fixed
        // size policy and keeps its own.
        _label = new ElidedLabel(args.label);
        _label->setObjectName(QStringLiteral("fieldLabel"));
        _label->setMaxLines(1);
        _label->setFontPx(14, 900);
        _label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        labelRow->addWidget(_label);
        if (args.required) {
            auto* star = new ElidedLabel(QStringLiteral(" *"));
            star->setObjectName(QStringLiteral("fieldRequired"));
            star->setMaxLines(1);
            star->setFontPx(14, 900);
            star->setColor(ColorRef::rgba(kRequired));
            star->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            labelRow->addWidget(star);
        }
        labelRow->addStretch(1);
        column->addLayout(labelRow);
    }

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* box = new FieldBox;
    auto* boxLay = new QVBoxLayout(box);
    boxLay->setContentsMargins(kBoxPadX + kBorder, kBorder, kBoxPadX + kBorder, kBorder);
    const QFont font = ui::font(kTextPx, 700);
    // Either condition is enough. Three lines with kind SingleLine give a plain text editor that
    // wraps but takes no line breaks; one line with kind MultiLine gives the same editor at one
    // line's height.
    const bool multi = _shape.maxLines > 1 || _shape.kind == InputKind::MultiLine;
    if (!multi) {
        auto* line = new HintLineEdit;
        line->hint = args.hint;
        line->setFrame(false);
        line->setFont(font);
        line->setText(args.text);
        line->setStyleSheet(
            QStringLiteral("QLineEdit{background:transparent;border:none;padding:0;"
                           "lineedit-password-character:8226;}"));
        if (_obscure) line->setEchoMode(QLineEdit::Password);
        if (_maxLength > 0) line->setMaxLength(_maxLength);
        line->setFixedHeight(QFontMetrics(font).height() + 2 * kTextPadY);
        // textEdited fires for the user's edits only, so setText never reaches onChanged here;
        // textChanged below fires for both.
        connect(line, &QLineEdit::textEdited, this, [this] { edited(); });
        connect(line, &QLineEdit::textChanged, this, [this](const QString& t) { Q_EMIT textChanged(t); });
        _line = line;
        box->watch(line);
        if (args.leading) {
            auto* inner = new QHBoxLayout;
            inner->setContentsMargins(0, 0, 0, 0);
            inner->setSpacing(8);
            inner->addWidget(args.leading, 0, Qt::AlignVCenter);
            inner->addWidget(line, 1);
            boxLay->addLayout(inner);
        } else {
            boxLay->addWidget(line);
        }
    } else {
        auto* edit = new HintTextEdit;
        edit->hint = args.hint;
        edit->singleLine = _shape.kind == InputKind::SingleLine;
        edit->setFrameShape(QFrame::NoFrame);
        edit->setFont(font);
        edit->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;border:none;}"));
        edit->viewport()->setAutoFillBackground(false);
        edit->document()->setDocumentMargin(0);
        edit->setPadY(kTextPadY);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setTabChangesFocus(true);
        // Set before the signal is connected: the initial text is no edit, and the handler reads
        // _multi, which is still null at this point.
        edit->setPlainText(args.text);
        connect(edit, &QPlainTextEdit::textChanged, this, [this] {
            // QPlainTextEdit has no signal for user edits alone, so the flag tells them from
            // setText. edited() comes first because it may shorten the text, and the height and
            // the signal should reflect what remains.
            if (!_settingText) edited();
            fitLines();
            Q_EMIT textChanged(_multi->toPlainText());
        });
        edit->installEventFilter(this);
        _multi = edit;
        box->watch(edit);
        boxLay->addWidget(edit);
    }
    row->addWidget(box, 1);
    if (args.trailing) {
        row->addSpacing(10);
        row->addWidget(args.trailing, 0, Qt::AlignVCenter);
    }
    column->addLayout(row);

    if (!args.helper.isEmpty()) {
        _helper = new ElidedLabel(args.helper);
        _helper->setObjectName(QStringLiteral("fieldHelper"));
        _helper->setFontPx(12, 400);
        _helper->setColor(&C::ink3);
        column->addSpacing(5);
        auto* helperRow = new QHBoxLayout;
        helperRow->setContentsMargins(2, 0, 0, 0);
        helperRow->addWidget(_helper);
        column->addLayout(helperRow);
    }
    // The initial text was set before the handler existed, so the first height is worked out here.
    if (_multi) fitLines();
}

QWidget* Field::editor() const {
    return _line ? static_cast<QWidget*>(_line) : static_cast<QWidget*>(_multi);
}

QString Field::text() const {
    return _line ? _line->text() : _multi->toPlainText();
}

void Field::setText(QString text) {
    _settingText = true;
    if (_line)
        _line->setText(text);
    else
        _multi->setPlainText(text);
    _settingText = false;
}

void Field::edited() {
    // Only the plain text editor needs this, as QLineEdit enforces its own maximum length.
    if (_multi && _maxLength > 0) {
        const QString t = _multi->toPlainText();
        if (t.size() > _maxLength) {
            // Keep the limit without moving the cursor past the end.
            QTextCursor cursor = _multi->textCursor();
            // setPlainText puts the cursor back at the start, so its place is saved first. With a
            // limit of 5 and the cursor at 7 after a paste, the text keeps 5 units and the cursor
            // lands at 5; a cursor at 3 stays at 3.
            const int pos = std::min<int>(cursor.position(), _maxLength);
            _settingText = true;
            _multi->setPlainText(t.left(_maxLength));
            _settingText = false;
            cursor = _multi->textCursor();
            cursor.setPosition(pos);
            _multi->setTextCursor(cursor);
            return;
        }
    }
    if (_onChanged) _onChanged(text());
}

int Field::visibleLines() const {
    if (_line) return 1;
    // The layout of a QPlainTextEdit gives its document height in lines, not pixels, with wrapped
    // lines counted.
    const double lines = _multi->document()->documentLayout()->documentSize().height();
    // shapeOf guarantees minLines <= maxLines, which std::clamp relies on. With bounds 1 and 4,
    // six wrapped lines give 4 and the rest scrolls; an empty text gives 1.
    return std::clamp(int(std::ceil(lines)), _shape.minLines, _shape.maxLines);
}

void Field::fitLines() {
    if (!_multi) return;
    const int lineHeight = QFontMetrics(_multi->font()).lineSpacing();
    _multi->setFixedHeight(visibleLines() * lineHeight + 2 * kTextPadY + 2);
}

bool Field::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _multi && event->type() == QEvent::Resize) fitLines();
    // Filters run before the editor's keyPressEvent, so submitting wins over inserting a line
    // break. Shift+Enter falls through to the editor.
    if (watched == _multi && _onSubmit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
            // A copy: submitting may replace or delete this field.
            if (std::function<void()> submit = _onSubmit) submit();
            // Swallows the key so that no line break is added. No member may be read after
            // submit(), since the field may be gone by then.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
