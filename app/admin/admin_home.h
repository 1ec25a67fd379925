#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace admin {
class ConsolePage;
enum class Screen;
}  // namespace admin
class QVBoxLayout;

// The console's entry screen: the day's business figures, the management tiles that open
// every other console screen, and the GitHub sync log.
class AdminHome : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kDarkFill = 0xFF15171C;
    static constexpr QRgb kDarkLabel = 0xFFB9BCC4;
    static constexpr QRgb kDarkSub = 0xFF8A8F98;
    static constexpr QRgb kRevenue = 0xFFFFD12E;
    static constexpr QRgb kWarning = 0xFFFF9A8A;

    explicit AdminHome(QWidget* parent = nullptr);

    const std::optional<QJsonObject>& overview() const { return _overview; }
    const std::optional<QString>& error() const { return _error; }
    bool loading() const { return _loading; }

    QCoro::Task<> _load();
    // Pushes the page and, once it has closed, loads the figures again.
    QCoro::Task<> _go(QWidget* page);
    QCoro::Task<> _syncDetails();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    QWidget* buildRevenue(const QJsonObject& o);
    QWidget* buildStats(const QJsonObject& o);
    QWidget* buildTiles(const QJsonObject& o);
    void open(admin::Screen screen);

    admin::ConsolePage* _page = nullptr;
    std::optional<QJsonObject> _overview;
    std::optional<QString> _error;
    bool _loading = false;
    bool _open = false;  // a pushed page or the sync sheet is up
    int _loads = 0;
};
