/*
 * Builds the share sheet from one ShareData and carries out its actions. The picture actions share
 * one path: png waits for the card's images, renders the card at three times its size and writes a
 * temporary file, which pictureAction passes to the gallery or the share dialog. The text and link
 * actions work straight from the data. Because the sheet can close during any wait, the coroutines
 * hold a weak pointer to it and test that before touching members again.
 */
#include "community/share.h"

#include "community/forward.h"
#include "community/share_card.h"
#include "community/share_preview.h"
#include "community/share_text.h"
#include "core/api.h"
#include "core/image_loader.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "platform/gallery_saver.h"
#include "platform/share_dialog.h"
#include "ui/elided_label.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/save_feedback.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace {

constexpr QRgb kActionLine = 0xFF15171C;
constexpr QRgb kLinkInk = C::kBlue;
constexpr double kPixelRatio = 3.0;
// Shared by all sheets, so a test that changes it affects each later png call until it is set
// back.
int g_settleMs = 80;

const QString kNotReady = QStringLiteral("卡片还没画好，再试一次");

struct Action {
    const char* label;
    QStringList paths;
    QRgb box;
    QRgb ink;
};

const QStringList kDownloadIcon = {QStringLiteral("M12 4v11"), QStringLiteral("M7 10l5 5 5-5"),
                                   QStringLiteral("M5 20h14")};
const QStringList kPictureIcon = {
    QStringLiteral("M5 4h14a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1z"),
    QStringLiteral("M4 16l5-5 4 4 3-3 4 4"), QStringLiteral("M15.5 7a1.5 1.5 0 1 0 0 3 1.5 1.5 0 0 0 0-3z")};
const QStringList kNotesIcon = {QStringLiteral("M6 3h9l4 4v14H6z"), QStringLiteral("M9 11h7"),
                                QStringLiteral("M9 15h7"), QStringLiteral("M9 7h3")};
const QStringList kShareIcon = {QStringLiteral("M18 8a3 3 0 1 0 0-6 3 3 0 0 0 0 6z"),
                                QStringLiteral("M6 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6z"),
                                QStringLiteral("M18 22a3 3 0 1 0 0-6 3 3 0 0 0 0 6z"),
                                QStringLiteral("M8.6 13.5l6.8 4"), QStringLiteral("M15.4 6.5l-6.8 4")};
const QStringList kForumIcon = {QStringLiteral("M4 5h12v9H8l-4 3z"), QStringLiteral("M8 17v1h8l4 3V9h-2")};
const QStringList kLinkIcon = {QStringLiteral("M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1"),
                               QStringLiteral("M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1")};

// One of the five actions: a boxed icon over its label; the whole column takes the tap.
class ActionButton : public QWidget {
public:
    ActionButton(const Action& a, std::function<void()> onTap)
        : _label(QString::fromUtf8(a.label)),
          _paths(a.paths),
          _box(a.box),
          _ink(a.ink),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("shareAction"));
        setCursor(Qt::PointingHandCursor);
        // The height adds up the 50 of the box with its shadow, a gap of 6 and a label line of 18.
        // The label is therefore drawn from y = 56, and these numbers must change together.
        setFixedHeight(50 + 6 + 18);
    }
    QString label() const { return _label; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The box is 48 wide and its shadow is shifted by 2, so the pair fills the 50 that are
        // centred here.
        const QRectF box((width() - 50) / 2.0, 0, 48, 48);
        const QColor line = QColor::fromRgba(kActionLine);
        p.setPen(Qt::NoPen);
        p.setBrush(line);
        p.drawRoundedRect(box.translated(2, 2), 15, 15);
        ui::paintFramed(p, box, 15, 2, QColor::fromRgba(_box), line);
        LineIcon::paint(p, QRectF(box.center() - QPointF(12, 12), QSizeF(24, 24)), _paths, {},
                        QColor::fromRgba(_ink), 2);
        p.setFont(ui::font(12, 800));
        p.setPen(C::ink);
        p.drawText(QRectF(0, 56, width(), 18), Qt::AlignHCenter | Qt::AlignVCenter, _label);
    }
    // Accepting the press makes this widget the one that receives the matching release, where the
    // tap is decided.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A finger or pointer that slides off before letting go cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    QString _label;
    QStringList _paths;
    QRgb _box;
    QRgb _ink;
    std::function<void()> _onTap;
};

// A flat button with an icon and a label in blue.
class LinkButton : public QWidget {
public:
    explicit LinkButton(std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("shareCopyLink"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(36);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QString label = QStringLiteral("复制链接");
        const QFont font = ui::font(13.5, 800);
        // Icon, gap and text are measured as one block, so that the block as a whole is centred.
        // The text then starts 24 after the icon's left edge, which is 18 + 6.
        const double w = 18 + 6 + QFontMetricsF(font).horizontalAdvance(label);
        const double x = (width() - w) / 2;
        const QColor ink = QColor::fromRgba(kLinkInk);
        LineIcon::paint(p, QRectF(x, (height() - 18) / 2.0, 18, 18), kLinkIcon, {}, ink, 2);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(x + 24, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

// Share pictures stay in the user's own data folder, never the shared temporary one.
QString pictureFolder() {
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/share");
    if (!QDir().mkpath(dir)) return {};
    // Only the owner may list, enter or write the folder. This is set again on each call, so a
    // folder that already existed gets the same permissions.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

}  // namespace

QCoro::Task<> openShare(QWidget* context, ShareData data) {
    // The opener is held weakly because it may be destroyed while the sheet is open. The sheet
    // gets the same weak pointer and needs it for forwarding after it has closed.
    QPointer<QWidget> opener(context);
    QCoro::Task<QVariant> shown =
        showSheet(context, [data, opener](QWidget*) { return new ShareSheet(data, opener); });
    co_await std::move(shown);
}

void ShareSheet::setSettleMsForTests(int ms) {
    g_settleMs = ms;
}

ShareSheet::ShareSheet(ShareData data, QWidget* opener, QWidget* parent)
    : QWidget(parent), _data(std::move(data)), _opener(opener) {
    setObjectName(QStringLiteral("shareSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = ui::label(QStringLiteral("分享 ") + _data.title, 18, 900, &C::ink, 1);
    title->setObjectName(QStringLiteral("shareTitle"));
    column->addWidget(title);
    column->addSpacing(12);
    _card = new ShareCard(_data);
    // The preview becomes the card's parent and so its owner, which is why the card itself is not
    // added to the layout.
    _preview = new SharePreview(_card);
    column->addWidget(_preview, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    if (!_data.url.isEmpty()) column->addWidget(new LinkButton([this] { copyLink(); }));
    column->addSpacing(8);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(4);
    const Action list[] = {
        {"保存图片", kDownloadIcon, 0xFFFFF0C2, 0xFF633806}, {"发图片", kPictureIcon, 0xFFE1F5EE, 0xFF085041},
        {"复制文字", kNotesIcon, 0xFFE6F1FB, 0xFF0C447C},    {"发文字", kShareIcon, 0xFFEEEDFE, 0xFF3C3489},
        {"转发社区", kForumIcon, 0xFFFBEAF0, 0xFF72243E},
    };
    // Paired with the list above by index, so both arrays must keep the same order and length as
    // the loop below.
    const std::function<void()> taps[] = {
        [this] { pictureAction(PictureUse::Save); },
        [this] { pictureAction(PictureUse::Send); },
        [this] { copyText(); },
        [this] { shareText(); },
        [this] { forward(); },
    };
    for (int i = 0; i < 5; ++i) actions->addWidget(new ActionButton(list[i], taps[i]), 1);
    column->addLayout(actions);
}

ShareSheet::~ShareSheet() = default;

void ShareSheet::paintEvent(QPaintEvent*) {}

void ShareSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The surrounding page can be looked up only once the sheet sits inside it, hence here and not
    // in the constructor. Repeated shows on the same page skip the filter and just fit the card
    // again.
    if (SheetPage* page = sheetOf(this); page && page != _page) {
        _page = page;
        page->installEventFilter(this);
    }
    fitCard();
}

bool ShareSheet::eventFilter(QObject* watched, QEvent* event) {
    // The resize is only observed. The base class's answer is returned, so the page still handles
    // the event itself.
    if (watched == _page && event->type() == QEvent::Resize) fitCard();
    return QWidget::eventFilter(watched, event);
}

void ShareSheet::fitCard() {
    auto* page = qobject_cast<SheetPage*>(_page.data());
    if (!page || !layout()) return;
    // The layout's hint includes the preview at its present height, so subtracting that leaves the
    // space all other rows need. With a limit of 600, a hint of 700 and a preview of 400, the
    // others take 300 and the preview may have 300.
    const int others = layout()->sizeHint().height() - _preview->height();
    _preview->fitHeight(page->contentLimit() - others);
    // Drops the cached hint, so the next measurement counts the preview's new height.
    layout()->invalidate();
}

void ShareSheet::setBusy(bool busy) {
    _busy = busy;
}

QCoro::Task<std::optional<QString>> ShareSheet::png() {
    QPointer<ShareSheet> self(this);
    // The braces copy both strings into a list that lives in the coroutine, so the loop does not
    // depend on the sheet's members while it waits. The loaded images are not used here, and a
    // failed load does not stop the card from being drawn.
    for (const QString& url : {_data.icon, _data.image}) {
        if (url.isEmpty()) continue;
        // Awaited apart.
        QCoro::Task<QImage> load = NetImageLoader::I().load(url);
        co_await std::move(load);
        if (!self) co_return std::nullopt;
    }
    // The card's own pictures take the loaded images on the next turns of the loop.
    co_await QCoro::sleepFor(std::chrono::milliseconds(timescale::ms(g_settleMs)));
    // The sheet may have gone during the pause. The card is checked as well, since it is a
    // separate weak pointer.
    if (!self || !_card) co_return std::nullopt;
    if (_card->size().isEmpty()) _card->adjustSize();
    const QSize size = _card->size();
    if (size.isEmpty()) co_return std::nullopt;
    // A card 300 wide gives a picture 900 pixels wide. The device pixel ratio set next lets the
    // card draw in its own units and still fill the whole image.
    QImage image(size * kPixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kPixelRatio);
    image.fill(Qt::transparent);
    // The preview's scaling must be off while the card renders, or the picture would come out
    // shrunken. Nothing is awaited before it is switched on again, so the event loop does not run
    // in between.
    _preview->showUnscaled(true);
    // Passing only DrawChildren leaves out the window background, so whatever the card does not
    // paint remains transparent.
    _card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    _preview->showUnscaled(false);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.isEmpty()) co_return std::nullopt;
    const QString folder = pictureFolder();
    if (folder.isEmpty()) co_return std::nullopt;
    auto file = std::make_unique<QTemporaryFile>(
        folder + QStringLiteral("/bv_share_%1_XXXXXX.png").arg(QDateTime::currentMSecsSinceEpoch()));
    // A short write or a failed flush counts as a failure. The temporary file is then removed as
    // its owner goes out of scope. The flush matters because others read the file by its path
    // while it is still open here.
    if (!file->open() || file->write(bytes) != bytes.size() || !file->flush()) co_return std::nullopt;
    const QString path = file->fileName();
    // A QTemporaryFile deletes its file when destroyed, so it is kept with the sheet for as long
    // as the returned path may be needed.
    _files.push_back(std::move(file));
    co_return path;
}

QCoro::Task<> ShareSheet::pictureAction(PictureUse use) {
    // A tap during a running picture action is dropped, not queued.
    if (_busy) co_return;
    QPointer<ShareSheet> self(this);
    setBusy(true);
    // Awaited apart.
    QCoro::Task<std::optional<QString>> drawing = png();
    const std::optional<QString> path = co_await std::move(drawing);
    if (!self) co_return;
    // An empty failure means success. The order of the tests matters: the path is read only after
    // it is known to exist.
    const QString failure = !path                     ? kNotReady
                            : use == PictureUse::Save ? saveToGallery(*path)
                                                      : sendFile(*path);
    // Sending reports failures only, while saving gives feedback both ways.
    if (use == PictureUse::Send) {
        if (!failure.isEmpty()) toast(this, failure);
    } else if (failure.isEmpty()) {
        saveFeedback(this, QStringLiteral("已保存到图片库 · Brivane开源集"));
    } else {
        saveFeedback(this, QStringLiteral("保存失败：") + failure, true);
    }
    setBusy(false);
}

QString ShareSheet::saveToGallery(const QString& path) {
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QString name = QStringLiteral("bv_share_%1.png").arg(QDateTime::currentMSecsSinceEpoch());
    QString why;
    // An empty result from the saver is the sign of failure. Its reason may be empty too, so a
    // general message stands in, because returning an empty string here would read as success.
    if (!gallerySaver().saveImage(bytes, name, &why).isEmpty()) return {};
    return why.isEmpty() ? QStringLiteral("图片没能保存") : why;
}

QString ShareSheet::sendFile(const QString& path) {
    const SharedFile file{path, QStringLiteral("image/png"), QStringLiteral("brivane-share.png")};
    QString why;
    // The share text goes along with the picture. As in saveToGallery, a failure without a reason
    // gets a general message to keep it apart from success.
    if (shareDialog().share(sharePlainText(_data), {file}, &why)) return {};
    return why.isEmpty() ? QStringLiteral("分享没能打开") : why;
}

void ShareSheet::copyLink() {
    QGuiApplication::clipboard()->setText(_data.url);
    saveFeedback(this, QStringLiteral("链接已复制"));
}

void ShareSheet::copyText() {
    QGuiApplication::clipboard()->setText(sharePlainText(_data));
    toast(this, QStringLiteral("文字已复制，粘贴给好友吧"));
}

void ShareSheet::shareText() {
    shareDialog().share(sharePlainText(_data), {}, nullptr);
}

void ShareSheet::forward() {
    // Both members are copied first because closing the sheet may destroy it, and nothing after
    // closeSheet may touch this object. If the opener has gone, the sheet just closes.
    const ShareData data = _data;
    const QPointer<QWidget> opener = _opener;
    closeSheet(this);
    if (opener) forwardToCommunity(opener, data);
}
