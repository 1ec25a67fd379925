#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QTextEdit;
class QVBoxLayout;
class TopBar;

// The reading page of the two legal documents: the user agreement ("用户协议") when
// `terms`, else the privacy policy ("隐私政策"), as selectable, read-only text.
class LegalPage : public QWidget {
    Q_OBJECT
public:
    explicit LegalPage(bool terms, QWidget* parent = nullptr);

    bool terms() const { return _terms; }
    QString title() const;
    // The document as shown: paragraphs separated by blank lines, trimmed.
    static QString document(bool terms);

    TopBar* topBar() const { return _bar; }
    QTextEdit* textView() const { return _text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _terms;
    TopBar* _bar = nullptr;
    QTextEdit* _text = nullptr;
};

// Gives `page` one scrolling column on the page background and returns it; the reading
// pages build their content into it.
QVBoxLayout* readingColumn(QWidget* page, const QString& scrollName);

// Pushes the page on the navigator of `context` with the page transition; completes when
// it closes.
QCoro::Task<QVariant> openLegal(QWidget* context, bool terms);
