#pragma once

#include "detail/download_choices_logic.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class Field;
class PickChip;

// The detail page's download choices: the official picker, the "高速下载" sheet with its
// three ways, the netdisk link with its membership gate, and the dead-link report. `page`
// is the detail page: its sheets, toasts and follow-up pages; everything after a wait
// stops when it has closed.
namespace downloadchoices {

QCoro::Task<> official(QWidget* page, QJsonObject app, QJsonObject release);
QCoro::Task<> fast(QWidget* page, QJsonObject app, QJsonObject release);
// The accelerated download of one release file: one line starts at once, several open the
// speed test.
QCoro::Task<> smartAsset(QPointer<QWidget> page, QJsonObject app, QJsonObject asset);
// For the given providers; none: the official download.
QCoro::Task<> broken(QWidget* page, QJsonObject app, QList<Disk> providers);

// What the choice sheet closes with.
enum class FastWay { Lines = 1, Official = 2, Disks = 3 };

}  // namespace downloadchoices

// The "高速下载" sheet: download lines, official sites and netdisk backups.
class FastChoiceSheet : public QWidget {
    Q_OBJECT
public:
    explicit FastChoiceSheet(choices::FastChoices c, QWidget* parent = nullptr);

private:
    QWidget* buildRow(const char* name, QWidget* icon, QColor accent, const QString& title,
                      const QString& subtitle, int count, downloadchoices::FastWay way, QString reason);
    QCoro::Task<> choose(downloadchoices::FastWay way, QString reason);
    bool _asking = false;
};

// The official sites an administrator listed; closes with the index of the tapped link.
class OfficialSitesSheet : public QWidget {
    Q_OBJECT
public:
    explicit OfficialSitesSheet(QList<QJsonObject> links, QWidget* parent = nullptr);
};

// The netdisk backups; a row asks the backend for its share link while the sheet stays.
class NetdiskSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kReport = -1;  // closed to report a dead link
    NetdiskSheet(QWidget* page, QJsonObject app, QList<Disk> offered, QList<Disk> missing,
                 QWidget* parent = nullptr);

    QCoro::Task<> getFast(Disk disk);

private:
    QPointer<QWidget> _page;
    QJsonObject _app;
    bool _busy = false;
};

// The dead-link report; closes with true when sent, false when this user had sent it before.
class BrokenLinkSheet : public QWidget {
    Q_OBJECT
public:
    BrokenLinkSheet(qint64 appId, QList<Disk> providers, QWidget* parent = nullptr);

    QString chosen() const { return _chosen; }
    void choose(const QString& key);
    QCoro::Task<> submit();

private:
    qint64 _appId;
    QString _chosen;
    QList<PickChip*> _chips;
    QList<Disk> _providers;
    Field* _note = nullptr;
    bool _busy = false;
};
