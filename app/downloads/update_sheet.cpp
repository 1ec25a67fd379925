/*
 * Shows the update offer as a bottom sheet and drives its download and installation from there.
 * checkForUpdate hands the updater three callbacks, one of which opens the sheet through
 * showUpdateSheet. The sheet owns an UpdateFlow, which does the work and holds the state. A tap
 * starts a step in the flow, the flow emits changed, and the sheet reads the flow again to move
 * the bar or rebuild the lower part. Header and notes are built once, from an offer that is not
 * replaced while the sheet lives. A forced offer has no way to postpone and refuses to be popped.
 */
#include "downloads/update_sheet.h"

#include "core/api.h"
#include "core/fmt.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/private_folder.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "downloads/update_package.h"
#include "mascot/mascot.h"
#include "ui/elided_label.h"
#include "ui/navigator.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSheetWidth = 620;
constexpr double kNotesShare = 0.3;  // of the window's height
constexpr int kNotesPadding = 14;
constexpr int kBarHeight = 10;
constexpr int kSweepMs = 1200;
constexpr double kSweepShare = 0.3;  // of the bar, while the size is unknown
constexpr QRgb kMainFill = C::kBlue;

// The download's bar: the share received, or a moving stripe while it is unknown.
class UpdateBar : public QWidget {
public:
    UpdateBar() {
        setObjectName(QStringLiteral("updateProgress"));
        setFixedHeight(kBarHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        _sweep.setStartValue(0.0);
        _sweep.setEndValue(1.0);
        // Loops without end, so the stripe moves until setValue stops it.
        _sweep.setLoopCount(-1);
        connect(&_sweep, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    // None: moving without a value.
    void setValue(std::optional<double> value) {
        // Safe to call on every progress report: a sweep that is already running is left alone, so
        // the stripe does not jump back to the start. The duration is read again at each fresh
        // start and kept at 1 ms or more, even if the time scale yields 0.
        _value = value;
        if (_value) {
            _sweep.stop();
        } else if (_sweep.state() != QAbstractAnimation::Running) {
            _sweep.setDuration(std::max(1, timescale::ms(kSweepMs)));
            _sweep.start();
        }
        update();
    }
    std::optional<double> value() const { return _value; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 2 px pen straddles its path, so the path is inset by 1 to keep the whole outline
        // inside the widget. A bar 10 high gives a path 8 high with radius 4.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        const double radius = r.height() / 2;
        p.setPen(QPen(C::line, 2));
        p.setBrush(C::paper);
        p.drawPath(ui::roundedPath(r, radius));
        QRectF fill;
        if (_value) {
            fill = QRectF(r.left(), r.top(), r.width() * std::clamp(*_value, 0.0, 1.0), r.height());
        } else {
            // The stripe enters from beyond the left edge and leaves past the right one. With a
            // width of 100 it is 30 wide and its x runs from -30 to 100; halfway, x is 35. The
            // intersection trims the part outside the bar.
            const double w = r.width() * kSweepShare;
            const double x = r.left() - w + (r.width() + w) * _sweep.currentValue().toDouble();
            fill = QRectF(x, r.top(), w, r.height()).intersected(r);
        }
        // Nothing is left to fill at the ends of a sweep or for a share of 0.
        if (fill.width() <= 0) return;
        // Set after the outline is drawn: the clip rounds the ends of the plain rectangle, and the
        // fill then covers the inner half of the outline.
        p.setClipPath(ui::roundedPath(r, radius));
        p.fillRect(fill, C::blue());
    }

private:
    std::optional<double> _value;
    QVariantAnimation _sweep;
};

// A plain text that acts when clicked.
class TextTap : public ElidedLabel {
public:
    TextTap(QString text, std::function<void()> onTap)
        : ElidedLabel(std::move(text)), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A press that slides off the text before release does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            const auto onTap = _onTap;  // the action may close the sheet
            onTap();
        }
    }

private:
    std::function<void()> _onTap;
};

// The framed notes: a heading and the items, scrolling once taller than its limit.
class NotesBox : public QWidget {
public:
    explicit NotesBox(const QStringList& items) {
        setObjectName(QStringLiteral("updateNotes"));
        _head = ui::label(QStringLiteral("更新内容"), 14, 800, &C::ink);
        // The heading is in no layout; resizeEvent places it together with the scroll area.
        _head->setParent(this);
        _list = new QWidget;
        auto* column = new QVBoxLayout(_list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        for (const QString& item : items) {
            ElidedLabel* line = ui::label(item, 13.5, 500, &C::ink2, 0, 1.45);
            line->setObjectName(QStringLiteral("updateNoteLine"));
            column->addWidget(line);
        }
        _scroll = new QScrollArea(this);
        _scroll->setObjectName(QStringLiteral("updateNotesScroll"));
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        _scroll->viewport()->setAutoFillBackground(false);
        // The scroll area takes ownership of the list here. setWidget also turns on the list's
        // background fill, so the next line must come after it for the painted frame to show
        // through.
        _scroll->setWidget(_list);
        _list->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    void setLimit(int limit) {
        if (limit == _limit) return;
        _limit = limit;
        // The limit changes the result of heightForWidth, so the parent layout has to ask again.
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int inner = std::max(1, width - 2 * kNotesPadding);
        // Two paddings, the heading, a gap of 8 and the list. With a heading of 20 and a list of
        // 100 that is 28 + 20 + 8 + 100 = 156; a limit of 120 cuts it to 120 and the list scrolls.
        // A limit of 0 means none. resizeEvent uses the same padding and gap, so change them
        // together.
        const int natural = 2 * kNotesPadding + headHeight(inner) + 8 + _list->heightForWidth(inner);
        return _limit > 0 ? std::min(natural, _limit) : natural;
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    // Leaves 24 px for the list below the heading, counting the heading's gap.
    QSize minimumSizeHint() const override { return {120, 2 * kNotesPadding + headHeight(200) + 24}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int inner = std::max(1, width() - 2 * kNotesPadding);
        const int head = headHeight(inner);
        _head->setGeometry(kNotesPadding, kNotesPadding, inner, head);
        const int top = kNotesPadding + head + 8;
        // What remains for the list: at height 120 with a heading of 20, top is 42 and room is 120
        // - 42 - 14 = 64. Clamped at 0 for a box smaller than its heading.
        const int room = std::max(0, height() - top - kNotesPadding);
        // Decided here: the scroll area's own guess shows a bar for a list that just fits.
        _scroll->setVerticalScrollBarPolicy(_list->heightForWidth(inner) > room ? Qt::ScrollBarAsNeeded
                                                                                : Qt::ScrollBarAlwaysOff);
        _scroll->setGeometry(kNotesPadding, top, inner, room);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintFramed(p, QRectF(rect()), 16, 2, C::paper, C::line);
    }

private:
    int headHeight(int width) const { return _head->heightForWidth(width); }

    ElidedLabel* _head = nullptr;
    QWidget* _list = nullptr;
    QScrollArea* _scroll = nullptr;
    int _limit = 0;
};

class UpdateSheet : public QWidget, public PopGuard {
public:
    UpdateSheet(UpdateOffer offer, QString folder, QWidget* panel) {
        setObjectName(QStringLiteral("updateSheet"));
        // Created first because the header, the notes and the actions all read it. As a child of
        // the sheet it goes away with it, which cancels a running download. The empty installer
        // selects the flow's default one.
        _flow = new UpdateFlow(std::move(offer), std::move(folder), {}, {}, this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(4, 0, 4, 4);
        column->setSpacing(0);
        column->addWidget(buildHeader());
        column->addSpacing(14);
        _notes = new NotesBox(noteItems());
        column->addWidget(_notes);
        column->addSpacing(16);
        _actions = new QWidget;
        auto* actions = new QVBoxLayout(_actions);
        actions->setContentsMargins(0, 0, 0, 0);
        actions->setSpacing(0);
        column->addWidget(_actions);
        // Needs _actions with its QVBoxLayout in place, since buildActions casts that layout
        // without checking.
        buildActions();
        connect(_flow, &UpdateFlow::changed, this, [this] { refresh(); });
        // Without a panel the notes keep no limit and _window stays null. Otherwise the window is
        // watched, so the limit follows its height: 905 px gives 271.
        if (QWidget* window = panel ? panel->window() : nullptr) {
            _window = window;
            window->installEventFilter(this);
            _notes->setLimit(int(std::floor(kNotesShare * window->height())));
        }
    }

    // Goes with buildActions, which leaves out the postponing text for a forced offer.
    QCoro::Task<bool> allowPop() override { co_return !_flow->offer().force; }

    UpdateFlow* flow() const { return _flow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _window && event->type() == QEvent::Resize)
            _notes->setLimit(int(std::floor(kNotesShare * _window->height())));
        return QWidget::eventFilter(watched, event);
    }

private:
    QStringList noteItems() const {
        QStringList items;
        for (const QString& line : updateNoteLines(_flow->offer().notes))
            items.append(QStringLiteral("• ") + line);
        // The box thus has at least one line; this fallback carries no bullet.
        if (items.isEmpty()) items.append(QStringLiteral("修复问题，提升使用体验"));
        return items;
    }

    QWidget* buildHeader() {
        const UpdateOffer& offer = _flow->offer();
        auto* header = new QWidget;
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new CatStill(58, CatMood::happy), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(4);
        ElidedLabel* title =
            ui::label(offer.force ? QStringLiteral("需要更新后继续使用") : QStringLiteral("发现新版本"), 20,
                      900, &C::ink);
        title->setObjectName(QStringLiteral("updateTitle"));
        texts->addWidget(title);
        ElidedLabel* versions = ui::label(QStringLiteral("v") + offer.current + QStringLiteral("  →  v") +
                                              offer.latest + QStringLiteral(" · ") + buildPlatformLabel(),
                                          13, 600, &C::ink2, 2);
        versions->setObjectName(QStringLiteral("updateVersions"));
        texts->addWidget(versions);
        row->addLayout(texts, 1);
        return header;
    }

    QString progressText() const {
        // No percentage can be given without a total. With one, a share of 0.456 reads 46%, and
        // from 0.995 the text already says 100% while the download still runs.
        if (_flow->total() < 1) return QStringLiteral("正在下载…");
        const double share = _flow->progress().value_or(0);
        return QStringLiteral("正在下载 ") + QString::number(std::round(share * 100), 'f', 0) +
               QStringLiteral("% · ") + fmt::sizeFmt(double(_flow->received())) + QStringLiteral(" / ") +
               fmt::sizeFmt(double(_flow->total()));
    }

    // Progress reports only move the bar and its text; every other change rebuilds.
    void refresh() {
        // The pointers are null until buildActions has made the bar, so the first report of a
        // download falls through to a rebuild. So does the end of a download, when downloading()
        // turns false.
        if (_flow->downloading() && _bar && _progressText) {
            const double share = _flow->progress().value_or(0);
            // A share of 0 means started with unknown size, so it becomes the moving stripe
            // instead of an empty bar.
            _bar->setValue(share > 0 ? std::optional<double>(share) : std::nullopt);
            _progressText->setText(progressText());
            return;
        }
        buildActions();
    }

    void buildActions() {
        auto* column = static_cast<QVBoxLayout*>(_actions->layout());
        // takeAt hands over the layout item, which must be deleted here; deleting it does not
        // delete its widget. Spacings are items without a widget.
        while (QLayoutItem* item = column->takeAt(0)) {
            // Out of the sheet at once; deleted later, as it may be the button being pressed.
            if (QWidget* w = item->widget()) {
                w->hide();
                w->setParent(nullptr);
                w->deleteLater();
            }
            delete item;
        }
        // The old widgets are on their way out, and refresh must not write to them.
        _bar = nullptr;
        _progressText = nullptr;
        // The buttons leave the sheet before they are deleted, so their actions may outlive it and
        // check this pointer first.
        QPointer<UpdateSheet> self(this);

        // While downloading there is only the bar and its text, so a second download cannot be
        // started from here.
        if (_flow->downloading()) {
            _bar = new UpdateBar;
            const double share = _flow->progress().value_or(0);
            _bar->setValue(share > 0 ? std::optional<double>(share) : std::nullopt);
            column->addWidget(_bar);
            column->addSpacing(8);
            _progressText = ui::label(progressText(), 13, 600, &C::ink2);
            _progressText->setObjectName(QStringLiteral("updateProgressText"));
            column->addWidget(_progressText);
            return;
        }

        if (!_flow->errorLine().isEmpty()) {
            ElidedLabel* error = ui::label(_flow->errorLine(), 13, 700, ColorRef::computed(&C::coral), 4);
            error->setObjectName(QStringLiteral("updateError"));
            column->addWidget(error);
            column->addSpacing(10);
        }
        QString label = QStringLiteral("立即更新");
        // A ready package wins over an error: with both set, the error line stays visible and the
        // button offers installation.
        if (!_flow->packagePath().isEmpty())
            label = QStringLiteral("安装并重启");
        else if (!_flow->errorLine().isEmpty())
            label = QStringLiteral("重新下载");
        // Fixed when the button is built, so label and action agree; each later change of state
        // builds a new button.
        const bool install = !_flow->packagePath().isEmpty();
        auto* main = new PillBtn({.label = label,
                                  .color = ColorRef::rgba(kMainFill),
                                  .textColor = C::fgOn(QColor::fromRgba(kMainFill)),
                                  .onTap = [self, install] {
                                      if (!self) return;
                                      // The returned tasks are not awaited; the outcome comes back
                                      // through the flow's changed signal.
                                      if (install)
                                          self->_flow->install();
                                      else
                                          self->_flow->download();
                                  }});
        main->setObjectName(QStringLiteral("updateMain"));
        column->addWidget(main);
        if (_flow->offer().force) return;
        column->addSpacing(12);
        auto* later = new TextTap(QStringLiteral("以后再说"), [self] {
            // Remembers the offered version as the skipped one, provided the preferences are
            // available, and closes the sheet in either case.
            if (!self) return;
            // Not waited for: the sheet closes at once.
            if (Api::I().initialised())
                Api::I().prefs().setString(QString(prefkeys::skipVersion), self->_flow->offer().latest);
            closeSheet(self);
        });
        later->setObjectName(QStringLiteral("updateLater"));
        later->setFontPx(14, 700);
        later->setColor(&C::ink3);
        column->addWidget(later);
    }

    UpdateFlow* _flow = nullptr;
    NotesBox* _notes = nullptr;
    QWidget* _actions = nullptr;
    // Both this and _progressText are set only while the download view is shown; refresh takes
    // null as a reason to rebuild.
    UpdateBar* _bar = nullptr;
    ElidedLabel* _progressText = nullptr;
    QPointer<QWidget> _window;
};

}  // namespace

QCoro::Task<> showUpdateSheet(QWidget* context, UpdateOffer offer) {
    // The context is used only before the first suspension, so it need not outlive the sheet. The
    // offer is taken by value because the builder keeps its own copy.
    if (!context) co_return;
    const QString folder = privateTempFolder();
    SheetBuilder builder = [offer, folder](QWidget* panel) -> QWidget* {
        return new UpdateSheet(offer, folder, panel);
    };
    // Awaited apart.
    QCoro::Task<QVariant> sheet =
        showSheet(context, std::move(builder), {.bottomSheet = true, .maxWidth = kSheetWidth});
    co_await std::move(sheet);
}

QCoro::Task<> checkForUpdate(QWidget* context, bool manual) {
    // The check may outlast the widget. Once it is gone, shown answers false, toast does nothing,
    // and showSheet passes null, on which showUpdateSheet returns at once.
    QPointer<QWidget> caller(context);
    UpdateScreen screen{
        .shown = [caller] { return caller && caller->isVisible(); },
        .toast =
            [caller](QString text) {
                if (caller) toast(caller, std::move(text));
            },
        .showSheet = [caller](UpdateOffer offer) { return showUpdateSheet(caller, std::move(offer)); }};
    // Awaited apart.
    QCoro::Task<> check = Updater::check(std::move(screen), manual);
    co_await std::move(check);
}
