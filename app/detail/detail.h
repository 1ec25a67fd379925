#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class AppComments;
class CatAside;
class DetailCat;
class DetailTopBar;
class QHBoxLayout;
class QVBoxLayout;

// The screen of one catalogue app: header, statistics, download buttons, screenshots,
// usage notice, introduction, comments and similar apps, in a narrow or a wide layout.
// It shows the card it was opened with at once and the full record as soon as the cache
// or the backend has it.
class DetailPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopBand = 64;
    static constexpr int kBottomBand = 60;
    static constexpr int kGreetingMs = 1200;
    static constexpr int kBarMs = 180;
    static constexpr int kShotStep = 430;
    static constexpr int kShotMs = 280;

    explicit DetailPage(qint64 id, QJsonObject seed = {}, QWidget* parent = nullptr);

    qint64 id() const { return _id; }
    QJsonObject seed() const { return _seed; }
    // None before the first record when there was no seed.
    const std::optional<QJsonObject>& data() const { return _data; }
    QString title() const;
    bool isWide() const { return _wide; }
    bool showTitle() const { return _showTitle; }
    bool syncing() const { return _syncing; }
    bool seen() const { return _seen; }
    // How many records the watches delivered so far.
    int records() const { return _records; }
    QScrollArea* scroll() const { return _scroll; }
    AppComments* comments() const { return _comments; }
    QWidget* topBar() const;
    // The wide layout's screenshot strip, null in the narrow one.
    QScrollArea* shotStrip() const { return _shotStrip; }
    // The corner cat; null while the floating cat is held hidden.
    DetailCat* cornerCat() const { return _cat; }
    // Parts below the first screen are still to be built.
    bool building() const { return !_later.empty(); }

    // The questions the corner cat asks the assistant about this app.
    enum class AiAsk { Ask, Similar, Explain, Teach };
    void _askAi(AiAsk ask);

    QCoro::Task<> _load();
    QCoro::Task<> _fav();
    QCoro::Task<> _syncGh();
    void _moveShots(int distance);
    void _viewer(QStringList shots, int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QJsonObject shown() const;
    void receive(const QJsonObject& record);
    void rebuild();
    // A part below the first screen: built at once once the page has been shown whole, else
    // after the page's transition, one per turn of the event loop.
    void later(QVBoxLayout* into, std::function<void(QVBoxLayout*)> part);
    void buildLater();
    void buildNarrow(QVBoxLayout* column);
    void buildWide(QVBoxLayout* column);
    QWidget* buildNarrowHeader(const QJsonObject& app);
    QWidget* buildWideHeader(const QJsonObject& app, const QStringList& platforms);
    QWidget* buildStatsHolder();
    QWidget* _stats(const QJsonObject& app, const QJsonObject& release, const QStringList& platforms);
    QWidget* buildButtons(const QJsonObject& app, const QJsonObject& release);
    QWidget* _bigBtn(QString label, QColor color, QColor textColor, QWidget* icon,
                     std::function<void()> action);
    QWidget* _reportLink();
    QWidget* _osIcon(const QString& name);
    QScrollArea* shotRow(const QStringList& shots, double height, int side);
    QWidget* buildNarrowShots(const QStringList& shots);
    QWidget* buildWideShots(const QStringList& shots);
    QWidget* _shotArrow(bool right, int distance);
    QWidget* buildNotice(const QJsonObject& app, bool wide);
    QWidget* buildIntro(const QJsonObject& app, bool wide);
    QWidget* buildNarrowRelated(const QJsonArray& related);
    QWidget* buildWideRelated(const QJsonArray& related);
    void refreshFavourite();
    void setShowTitle(bool show);
    void placeOverlays();
    void greet();
    void share();
    void openLink(QString url, std::optional<QString> title = std::nullopt);
    void showCornerCat();

    qint64 _id;
    QJsonObject _seed;
    std::optional<QJsonObject> _data;
    bool _gotRecord = false;  // a record from the cache or the backend has arrived
    int _watch = 0;           // the current watch; answers of older ones are dropped
    bool _wide = false;
    bool _sized = false;  // the body waits for the page's real width
    bool _whole = false;  // the page has been shown whole once
    bool _waitingForSlide = false;
    int _build = 0;  // the current build; parts queued for an older one are dropped
    std::vector<std::function<void()>> _later;
    bool _showTitle = false;
    bool _syncing = false;
    bool _favBusy = false;
    bool _seen = false;
    int _records = 0;
    QScrollArea* _scroll = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _column = nullptr;
    QPointer<QWidget> _statsHolder;
    QPointer<QScrollArea> _shotStrip;
    QVariantAnimation _shotAnim;
    DetailTopBar* _bar = nullptr;
    QWidget* _catSlot = nullptr;
    DetailCat* _cat = nullptr;
    CatAside* _catAside = nullptr;
    AppComments* _comments = nullptr;
};
