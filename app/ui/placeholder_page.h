#pragma once

#include <QString>
#include <QWidget>

// A marked stand-in for a screen that is not built yet: its title and a note, with the
// top bar and its back button when it is pushed as a page.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(QString title, bool pushed = false, QWidget* parent = nullptr);
    QString title() const { return _title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _title;
};
