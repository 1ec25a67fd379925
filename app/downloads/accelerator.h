#pragma once

#include "downloads/download_lines.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class ElidedLabel;
class PillBtn;
class QLineEdit;
class RefreshScroll;
class QVBoxLayout;
class TopBar;

// The screen "加速服务": a pasted GitHub address is resolved into release files, the user
// picks a package and then a download line, and the download starts with the other lines
// as fallbacks. Below the input the lines are listed with their measured speeds. Tab 2 of
// the shell; also pushed as a page.
class AcceleratorPage : public QWidget {
    Q_OBJECT
public:
    explicit AcceleratorPage(QWidget* parent = nullptr);
    explicit AcceleratorPage(AcceleratorSetup setup, LineClient::Timing timing = {},
                             QWidget* parent = nullptr);
    ~AcceleratorPage() override;

    const QList<QJsonObject>& lines() const { return _lines; }
    const LineResults& results() const { return _results; }
    const QJsonArray& assets() const { return _assets; }
    bool loading() const { return _loading; }
    bool testing() const { return _testing; }
    bool resolving() const { return _resolving; }
    std::optional<QString> notice() const { return _notice; }
    std::optional<QString> pickTitle() const { return _pickTitle; }
    QLineEdit* input() const { return _controller; }
    // The line cards in their shown order.
    QList<QWidget*> lineCards() const { return _lineCards; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TestAccelerator;

    // Lines and their speed tests.
    QCoro::Task<> _load();
    QList<QJsonObject> _builtInLines() const;
    QCoro::Task<LineSpeed> _test(QJsonObject line);
    QCoro::Task<> _testOne(QJsonObject line);
    QCoro::Task<> _testAll();
    // Resolution and the download.
    QCoro::Task<> _resolve();
    QCoro::Task<> _pickPackage();
    QCoro::Task<> _showSources(QJsonObject asset);
    void _download(QJsonObject asset, QJsonObject source, QList<QJsonObject> sources);
    void paste();

    QWidget* buildInputCard();
    void rebuild();
    void buildNotice();
    void buildAssets();
    void buildLineHead();
    void buildLines();

    AcceleratorSetup _setup;
    // The screen's state, as the line tests and the resolution read and write it.
    QLineEdit* _controller = nullptr;
    LineClient* _client = nullptr;
    QList<QJsonObject> _lines;
    QJsonArray _assets;
    LineResults _results;
    bool _loading = true;
    bool _testing = false;
    bool _resolving = false;
    std::optional<QString> _notice;
    std::optional<QString> _pickTitle;

    bool _closing = false;
    TopBar* _bar = nullptr;
    RefreshScroll* _scroll = nullptr;
    PillBtn* _resolveButton = nullptr;
    QWidget* _noticeBox = nullptr;
    ElidedLabel* _noticeText = nullptr;
    QWidget* _assetSection = nullptr;
    ElidedLabel* _assetTitle = nullptr;
    PillBtn* _testAllButton = nullptr;
    QVBoxLayout* _lineColumn = nullptr;
    QList<QWidget*> _lineCards;
};
