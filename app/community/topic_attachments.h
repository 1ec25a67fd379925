#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

class QScrollArea;

// What a topic card carries besides its text: the shared project, the pictures and one
// embedded thing (a repository, an app, an article or a forwarded topic).
namespace attachments {

// The project block; `cardTitle` is the title of the card's own topic.
QWidget* projectBlock(const QJsonObject& project, const QString& cardTitle);
// The reference block, or null for a type that draws nothing. `nested`: inside a
// forwarded topic, where a further topic draws nothing.
QWidget* refBlock(const QJsonObject& ref, const QString& cardTitle, bool nested = false);

}  // namespace attachments

// A row of pictures that scrolls sideways: one large, several small; with arrow buttons on
// windows at least 900 wide. A tap opens the picture viewer at that picture.
class PhotoStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMoveMs = 220;
    static constexpr int kStep = 220;

    explicit PhotoStrip(QStringList urls, QWidget* parent = nullptr);

    QStringList urls() const { return _urls; }
    int cellWidth() const { return _urls.size() == 1 ? 260 : 132; }
    int stripHeight() const { return _urls.size() == 1 ? 160 : 104; }
    QScrollArea* area() const { return _area; }
    bool hasArrows() const;
    // Scrolls by `delta`, clamped to both ends.
    void move(int delta);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeArrows();

    QStringList _urls;
    QScrollArea* _area = nullptr;
    QWidget* _left = nullptr;
    QWidget* _right = nullptr;
    QVariantAnimation _anim;
};
