#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class ElidedLabel;

// A labelled text input of the hard-shadow kit.
enum class InputKind { SingleLine, MultiLine };

struct FieldArgs {
    QString label = {};  // "" = no label row
    QString text = {};   // the initial text
    QString hint = {};
    QString helper = {};
    bool required = false;
    bool obscure = false;
    int minLines = 1;
    int maxLines = 1;
    int maxLength = -1;  // -1 = no limit; no counter is ever shown
    std::optional<InputKind> keyboardType = {};
    QWidget* trailing = nullptr;
    std::function<void(QString)> onChanged = {};  // called on every edit by the user
    // Set: Enter submits and Shift+Enter starts a new line, as in a chat's input.
    std::function<void()> onSubmit = {};
    QStringList autofillHints = {};
    QWidget* leading = nullptr;  // inside the box, before a one-line input
};

class Field : public QWidget {
    Q_OBJECT
public:
    struct Shape {
        int minLines;
        int maxLines;
        InputKind kind;
    };
    // An obscured field has exactly one line; the input kind follows the maximum.
    static Shape shapeOf(const FieldArgs& args);

    explicit Field(FieldArgs args, QWidget* parent = nullptr);

    QString text() const;
    void setText(QString text);
    const Shape& shape() const { return _shape; }
    bool isObscured() const { return _obscure; }
    // The input: a QLineEdit for one-line fields, else a QPlainTextEdit.
    QWidget* editor() const;
    QLineEdit* lineEdit() const { return _line; }
    QPlainTextEdit* textEdit() const { return _multi; }
    ElidedLabel* labelWidget() const { return _label; }
    ElidedLabel* helperWidget() const { return _helper; }
    QStringList autofillHints() const { return _autofill; }
    int visibleLines() const;

Q_SIGNALS:
    void textChanged(QString text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void edited();
    void fitLines();

    Shape _shape;
    bool _obscure = false;
    int _maxLength = -1;
    std::function<void(QString)> _onChanged;
    std::function<void()> _onSubmit;
    QStringList _autofill;
    QLineEdit* _line = nullptr;
    QPlainTextEdit* _multi = nullptr;
    ElidedLabel* _label = nullptr;
    ElidedLabel* _helper = nullptr;
    bool _settingText = false;
};
