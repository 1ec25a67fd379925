#pragma once

#include "ui/kept_picture.h"

#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QSet>
#include <QVariantAnimation>
#include <QWidget>

#include <qcoro/qcorotask.h>

// An app's icon: its network icon when the record names one, over the icon shipped with
// the program or a letter avatar. The frame keeps the space of its hard shadow on the
// right and below; the icon itself is boxRect().
class AppIcon : public QWidget {
    Q_OBJECT
public:
    enum class Picture { Letter, Shipped, Network };

    struct Choice {
        QString name;    // title, else name, else "?", trimmed
        QString letter;  // first user-perceived character, upper-cased
        int pastel = 0;  // index into the pastels
        qint64 id = 0;
        bool shipped = false;  // id is among the shipped icons
        QString address;       // network icon, "" for none
    };
    static constexpr QRgb kPastels[6] = {0xFFFFE9A8, 0xFFC9F4E6, 0xFFE3D9FF,
                                         0xFFFFD6CF, 0xFFCFE8FF, 0xFFF7F0C6};
    static constexpr int kFadeMs = 120;

    static Choice choose(const QJsonObject& app, const QSet<qint64>& shippedIds);
    // The built-in table from "owner/repo" (lower case) to an icon address.
    static QString repoIcon(const QString& repo);
    // The space kept for the shadow, for an icon of side `size`.
    static int reserveFor(double size);

    AppIcon(QJsonObject app, double size, QWidget* parent = nullptr);

    const Choice& choice() const { return _choice; }
    // The icon at another side, as if made at it.
    void setSide(double size);
    Picture picture() const;
    QRectF boxRect() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> fetch(QString address);
    void paintPicture(QPainter& p, const QRectF& box);
    void paintIcon(QPainter& p);

    Choice _choice;
    double _size;
    QImage _shipped;
    QImage _network;
    double _fade = 1;
    QVariantAnimation _fadeAnim;
    KeptPicture _kept;
};
