#pragma once

#include "ui/placeholder_page.h"

#include <QJsonObject>

// Placeholder until the app detail page is built: a marked page titled with the seed's
// title, holding the id and the seed it was opened with.
class DetailPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit DetailPage(qint64 id, QJsonObject seed = {}, QWidget* parent = nullptr);

    qint64 id() const { return _id; }
    QJsonObject seed() const { return _seed; }

private:
    qint64 _id;
    QJsonObject _seed;
};
