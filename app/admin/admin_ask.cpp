/*
 * Shows a sheet with one text field and hands its text back to the awaiting caller. ask() wraps a
 * new AskSheet in a builder, waits for the sheet to close and reads the value it closed with.
 * Inside the sheet, Enter in a single-line field and the button both end in confirm(), which
 * supplies that value.
 */
#include "admin/admin_ask.h"

#include "core/theme.h"
#include "ui/fields.h"
#include "ui/sheet.h"
#include "ui/ui.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace admin {

namespace {

class AskSheet : public QWidget {
public:
    AskSheet(const QString& title, const AskOptions& options) {
        setObjectName(QStringLiteral("adminAsk"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(0);
        auto* heading = ui::label(title, 18, 900, &C::ink, 0);
        heading->setObjectName(QStringLiteral("adminAskTitle"));
        column->addWidget(heading);
        column->addSpacing(12);
        // Either kind, Text as much as Number, asks for one line; an unset type gives the taller
        // field.
        const bool oneLine = options.type.has_value();
        _field = new Field({.text = options.init,
                            .hint = options.hint,
                            .minLines = oneLine ? 1 : 2,
                            .maxLines = oneLine ? 1 : 5,
                            .keyboardType = oneLine ? std::optional(InputKind::SingleLine) : std::nullopt});
        _field->setObjectName(QStringLiteral("adminAskField"));
        // A field without a line edit has no Enter shortcut, so there the button alone confirms.
        if (QLineEdit* line = _field->lineEdit()) {
            if (options.type == AskKind::Number) line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            QObject::connect(line, &QLineEdit::returnPressed, this, [this] { confirm(); });
        }
        column->addWidget(_field);
        column->addSpacing(14);
        auto* ok = new PillBtn({.label = QStringLiteral("确定"),
                                .color = C::blue(),
                                .textColor = QColor(Qt::white),
                                .onTap = [this] { confirm(); },
                                .height = 46});
        ok->setObjectName(QStringLiteral("adminAskOk"));
        column->addWidget(ok);
        // The field takes the keys once the sheet is up.
        QTimer::singleShot(0, _field, [field = QPointer(_field)] {
            if (field && field->editor()) field->editor()->setFocus();
        });
    }

    Field* field() const { return _field; }

private:
    // An input of " 12 " closes the sheet with "12". Blanks alone close it with an empty string,
    // which is still a valid QVariant, so ask() returns an empty text and not none.
    void confirm() { closeSheet(this, _field->text().trimmed()); }

    Field* _field = nullptr;
};

}  // namespace

QCoro::Task<std::optional<QString>> ask(QWidget* context, QString title, AskOptions options) {
    // The captures are copies, so the builder does not depend on this coroutine's own parameters.
    SheetBuilder builder = [title, options](QWidget*) -> QWidget* { return new AskSheet(title, options); };
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(context, std::move(builder), {.compact = true});
    const QVariant answer = co_await std::move(sheet);
    // An invalid variant means the sheet closed without confirm().
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toString();
}

}  // namespace admin
