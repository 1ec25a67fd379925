#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class Brutal;
class PillBtn;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class SearchOverlayState;

// Opens the search overlay over the navigator that holds `context` and returns at once.
void openSearch(QWidget* context);

// The search panel that drops from the top of its pane: the box, then the history and
// hot words, the store results or the GitHub results, and the GitHub button. Clicks
// outside the panel fall through to the route's barrier, which closes it.
class SearchOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kBarrier = 0x66000000;
    static constexpr int kForwardMs = 260;
    static constexpr int kReverseMs = 160;
    // How far above its place the panel starts, as a share of its own height.
    static constexpr double kDrop = 0.06;

    explicit SearchOverlay(QWidget* parent = nullptr);
    ~SearchOverlay() override;

    SearchOverlayState* state() const { return _state; }
    QLineEdit* box() const { return _box; }
    Brutal* panel() const { return _panel; }
    QScrollArea* list() const { return _scroll; }
    // Null while the bottom button is hidden.
    PillBtn* bottomButton() const;
    // The panel's place at rest.
    QRect panelRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Up and Down walk the results (and the field above them); false when there is nowhere to go.
    bool moveSelection(int step);
    QWidget* buildHeader();
    void buildList();
    void buildBottom();
    void buildGithub(QVBoxLayout* lay);
    void buildIdle(QVBoxLayout* lay);
    void buildResults(QVBoxLayout* lay);
    void addRows(int from);
    QWidget* chip(QString word);
    QWidget* section(QString title, QString note, QRgb color);
    QWidget* githubRow(QJsonObject repo);
    QWidget* resultRow(QJsonObject app, int position);
    void dismiss();
    void place();

    SearchOverlayState* _state = nullptr;
    Brutal* _panel = nullptr;
    QWidget* _header = nullptr;
    QLineEdit* _box = nullptr;
    QWidget* _rule = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _body = nullptr;
    QPointer<QVBoxLayout> _rows;
    QWidget* _bottomArea = nullptr;
    QPointer<PillBtn> _bottom;
    // What puts the list back at its top when it changes.
    QString _listKey;
    bool _placing = false;
};
