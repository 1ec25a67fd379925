#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class Prefs;

// Measuring the download lines of one release file: a short ranged read per line, kept for
// six hours in the preferences, and the order the lines are offered in.

// The outcome of testing one line.
struct LineResult {
    QJsonObject source;
    double speed = 0;  // bytes per second
    bool ok = false;
    QString note;
};

inline constexpr qint64 kProbeBytes = 32768;
inline constexpr qint64 kProbeValidMs = 21600000;  // 6 h
inline constexpr int kProbeMaxRedirects = 5;
inline constexpr int kFirstPassLeading = 4;
inline constexpr int kFirstPassShuffled = 8;
inline constexpr int kTopLines = 3;
inline constexpr int kProbeBatch = 6;

// FNV-1a over the UTF-8 bytes: the same number in every run, unlike qHash.
quint64 stableHash(const QString& text);
// "bv_line_" and the decimal hash of the address.
QString lineProbeKey(const QString& url);

// From 1 MiB/s "2.5 MB/s", below it whole KiB/s "500 KB/s"; both round halves away from zero.
QString speedFmt(double bytesPerSecond);

// The source's "url" as text, "" when absent.
QString sourceUrl(const QJsonObject& source);

// Working before failed, faster first; equal ones keep their order.
QList<LineResult> rankLines(QList<LineResult> results);

// The first four sources, then eight of the others after a shuffle seeded with the file
// name's hash, so one file is always tested on the same lines.
QList<QJsonObject> firstPassSources(const QList<QJsonObject>& sources, const QString& fileName);

// The sources whose address is not among the results', in their order.
QList<QJsonObject> untestedSources(const QList<QJsonObject>& sources, const QList<LineResult>& results);

// The picked line's address first, then every other working line in rank order.
QStringList startAddresses(const QList<LineResult>& ranked, int picked);

struct ProbeSetup {
    Prefs* prefs = nullptr;       // the cache; none: nothing is read or written
    std::function<qint64()> now;  // epoch ms; empty: Api::nowMs
    std::chrono::milliseconds connectTimeout{4000};
    std::chrono::milliseconds receiveTimeout{6000};
};

// The cached result of the source's address, when one younger than six hours decodes.
std::optional<LineResult> cachedLine(const ProbeSetup& setup, const QJsonObject& source);

// Tests one line on a client of its own that carries nothing of the backend's; never
// fails: every error is a line "暂时不可用", cached like a measurement.
QCoro::Task<LineResult> probeLine(QJsonObject source, ProbeSetup setup);
