#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <optional>

// The texts that screens make of the backend's raw values: dates, relative times,
// counts, sizes, one-line summaries, card colours and cleaned descriptions.
// A null or empty QString stands for "none".
namespace fmt {

// A backend date ("2024-03-05 20:00:00", ISO 8601 with or without a zone; no zone
// counts as UTC) as a UTC time, or none.
std::optional<QDateTime> parseDate(const QString& text);

// The local date "2024-03-06", or "—".
QString dateFmt(const QString& text);

// "刚刚", "5 分钟前", … "2 年前", or "" when the text is not a date.
QString ago(const QString& text);
QString ago(const QString& text, const QDateTime& now);

// Short counts: "999", "1.3k", "1.2万", "1.5亿"; "—" for none or "".
QString numFmt(const QJsonValue& value);
QString numFmt(const QVariant& value);
QString numFmt(const QString& value);
QString numFmt(double value);

// Sizes: "3.0 GB", "1.0 MB", "512 KB" (never below 1 KB).
QString sizeFmt(const QJsonValue& bytes);
QString sizeFmt(const QVariant& bytes);
QString sizeFmt(const QString& bytes);
QString sizeFmt(double bytes);

// The first sentence on one line, cut to max UTF-16 code units with "…".
QString oneLine(const QString& text, int max);

// A stable index 0–5 for a title.
int hashColor(const QString& text);

// The description HTML without "undefined"/"null" placeholders and "Read More" paragraphs,
// and without the styles that would override the reader's own (withoutForeignStyles).
QString cleanContentHtml(const QString& html);

// value with exactly one decimal, ties rounded away from zero ("1.3", "-0.5", "1024.0").
QString fixed1(double value);
// The same with exactly two decimals ("12.50", "0.13" for 0.125).
QString fixed2(double value);

}  // namespace fmt
