#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>

#include <qcoro/qcorotask.h>

// Loads pictures from the web for the image views: its own manager (never the backend's,
// so the sign-in token is never sent), a file cache in the per-user cache folder, a
// memory cache of decoded images and a cap on the size of one picture. Only http(s)
// addresses with a host are fetched; everything else fails at once. The memory cache holds
// about what the screens can show twice over; older pictures are decoded again from the
// file cache when they come back.
class NetImageLoader : public QObject {
    Q_OBJECT
public:
    static NetImageLoader& I();

    static constexpr qint64 kDefaultMaxBytes = 12 * 1024 * 1024;
    static constexpr int kMaxSide = 4096;

    static bool acceptable(const QString& url);

    // The decoded picture, or a null image when it cannot be had. Never throws.
    QCoro::Task<QImage> load(QString url);
    // A picture already in memory (null otherwise); lets lists scrolled back show at once.
    QImage cached(const QString& url) const;

    void setMaxBytes(qint64 bytes) { _maxBytes = bytes; }
    qint64 maxBytes() const { return _maxBytes; }
    void clearMemory() { _memory.clear(); }
    // The decoded bytes the memory cache may hold, and what it holds.
    void setMemoryBudget(qint64 bytes);
    qint64 memoryBudget() const { return qint64(_memory.maxCost()) * 1024; }
    qint64 memoryBytes() const { return qint64(_memory.totalCost()) * 1024; }
    // What the screens show at once, twice over, within bounds.
    static qint64 screenBudget();
    QNetworkAccessManager* manager() { return &_nam; }

Q_SIGNALS:
    void finished(QString url, QImage image);

private:
    explicit NetImageLoader(QObject* parent);
    ~NetImageLoader() override;
    QCoro::Task<QImage> fetch(QString url);

    QNetworkAccessManager _nam;
    QCache<QString, QImage> _memory;
    QHash<QString, bool> _pending;
    qint64 _maxBytes = kDefaultMaxBytes;
};
