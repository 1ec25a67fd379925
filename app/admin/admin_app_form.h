#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The app editor's form apart from its widgets: what a loaded record fills in, the
// download-source lines, the checks before saving and the body that is sent back.
namespace admin {

struct AppForm {
    QString title, slug, summary, content, usageNotice, usageNoticeUrl, usageNoticeButton, icon, shots, repo,
        projectUrls, links;
    bool pinned = false;
    // Ordered sets: in the order they were selected.
    QList<qint64> specialIds;
    QStringList aiTopics;
    QList<qint64> categoryIds;
    QList<qint64> osIds;

    bool operator==(const AppForm&) const = default;
};

AppForm formOf(const QJsonObject& record);

// "provider|label|url|code", an absent provider written as "official".
QString sourceLine(const QJsonObject& source);
// The download sources of the field's lines, in order; lines without an address are dropped.
QJsonArray parseLinks(const QString& text);
// The trimmed, non-empty lines of a field.
QJsonArray lineList(const QString& text);

// The AI sub-categories offered when the record names none.
const QStringList& builtInAiCategories();
// The AI chips offered: the record's "ai_categories" texts, else the built-in names.
QStringList aiChoices(const QJsonObject& record);
bool hasSpecials(const QJsonObject& record);
// The AI block shows while the record has AI topics and its AI special is selected.
bool showsAiBlock(const QJsonObject& record, const AppForm& form);
// "项目分类" for games, else "应用分类".
QString categoryHeading(const QJsonObject& record);

// The first reason the form cannot be saved, as the toast says it; none when it can.
std::optional<QString> formProblem(const AppForm& form);

QJsonObject saveBody(const AppForm& form, const QJsonObject& record);

// Adds the value, or removes it when it is there.
void toggle(QList<qint64>& set, qint64 id);
void toggle(QStringList& set, const QString& name);

}  // namespace admin
