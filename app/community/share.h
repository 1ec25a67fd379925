#pragma once

#include "community/share_card.h"
#include "core/share_data.h"

#include <QPointer>
#include <QTemporaryFile>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

// The share sheet: the card's preview, the link to copy and five actions (save or send
// the card picture, copy or send the text, forward to the community). Completes when it
// closes.
QCoro::Task<> openShare(QWidget* context, ShareData data);

// The content of the share sheet.
class SharePreview;

class ShareSheet : public QWidget {
    Q_OBJECT
public:
    ShareSheet(ShareData data, QWidget* opener, QWidget* parent = nullptr);
    ~ShareSheet() override;

    const ShareData& data() const { return _data; }
    ShareCard* card() const { return _card; }
    SharePreview* preview() const { return _preview; }
    bool busy() const { return _busy; }

    // Tests: the pause between drawing the card and taking its picture.
    static void setSettleMsForTests(int ms);

    // The card drawn into a PNG file in the per-user folder, kept until the sheet goes;
    // none when the card could not be drawn.
    QCoro::Task<std::optional<QString>> png();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class PictureUse { Save, Send };
    // One picture action at a time: draws the card, hands the file on, reports the outcome.
    QCoro::Task<> pictureAction(PictureUse use);
    // "" when it worked, else why not.
    QString saveToGallery(const QString& path);
    QString sendFile(const QString& path);
    void copyLink();
    void copyText();
    void shareText();
    void forward();
    void setBusy(bool busy);
    // The card's preview shrinks where the sheet is too low for it and the actions.
    void fitCard();

    ShareData _data;
    QPointer<QWidget> _opener;
    QPointer<ShareCard> _card;
    SharePreview* _preview = nullptr;
    QPointer<QWidget> _page;
    bool _busy = false;
    std::vector<std::unique_ptr<QTemporaryFile>> _files;
};
