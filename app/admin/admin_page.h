#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QScrollArea;
class QVBoxLayout;
class TopBar;

namespace admin {

// The frame of a console screen: the title bar with its back button over a column that
// scrolls, at most kMaxWidth wide. With `refresh` the view refreshes when it is pulled down
// past its top (it can always be pulled, even when its content is short).
class ConsolePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 900;
    static constexpr int kSide = 16;
    // The progress ring's colour, shared with the pull-to-refresh indicator.
    static constexpr QRgb kRing = 0xFF0B6BD8;
    // The console's teal and coral fills are light: white text on them would not read, so
    // they take the dark ink in both palettes.
    static constexpr QRgb kOnAccent = 0xFF15171C;

    using Refresh = std::function<QCoro::Task<>()>;
    explicit ConsolePage(QString title, Refresh refresh = {}, QWidget* parent = nullptr);

    // Below the title bar: what the screen builds and rebuilds.
    QVBoxLayout* body() const { return _body; }
    QScrollArea* scroll() const { return _scroll; }
    TopBar* topBar() const { return _top; }
    // Puts `actions` at the right end of the title bar.
    void setActions(QList<QWidget*> actions);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QScrollArea* _scroll = nullptr;
    TopBar* _top = nullptr;
    QString _title;
    QVBoxLayout* _column = nullptr;
    QVBoxLayout* _body = nullptr;
};

// The blue ring of a list being loaded, centred with 40 on every side.
QWidget* progressRing();

// A console card: the hard-shadow box of the lists (radius 18, depth 3, border 2).
QWidget* listCard(QWidget* content, double padding, const char* objectName);

// `card` with the list's side margins and `below` under it.
QWidget* inList(QWidget* card, int below);

}  // namespace admin
