/*
 * Measures a release file's download lines, lists them by rank and hands the addresses for the
 * picked one to the OnStart callback. The constructor draws the waiting view and starts _test(),
 * which probes a first selection of sources; testRemaining() later probes the others in batches.
 * Both go through probeAll() and put the ranked outcome in _results, and build() redraws the body
 * from _results and the three flags. A change to that state must be followed by build() before the
 * coroutine suspends again, since the rows refer to _results by index.
 */
#include "detail/speed_test_sheet.h"

#include "core/api.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/theme.h"
#include "ui/elided_label.h"
#include "ui/icons.h"
#include "ui/page_scroll.h"
#include "ui/sheet.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <vector>

namespace {

constexpr QRgb kBestDot = 0xFF00BFA6;
constexpr QRgb kWorkingDot = 0xFF0B6BD8;
const QString kChevron = QStringLiteral("M9 5l7 7-7 7");

// An endless bar: a blue segment running along a pale track while lines are being tested.
class RunningBar : public QWidget {
public:
    explicit RunningBar(int height) {
        setFixedHeight(height);
        _run.setStartValue(0.0);
        _run.setEndValue(1.0);
        _run.setDuration(1200);
        _run.setLoopCount(-1);
        connect(&_run, &QVariantAnimation::valueChanged, this, [this] { update(); });
        _run.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF track = rect();
        p.setBrush(C::blueSoft);
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const double t = _run.currentValue().toDouble();
        const double w = track.width() * 0.3;
        // The segment starts just left of the track and ends just right of it: at width 300 it is
        // 90 wide and its left edge runs from -90 to 300. Both ends are out of sight, so the jump
        // back at each loop does not show.
        const QRectF seg(track.left() - w + (track.width() + w) * t, track.top(), w, track.height());
        p.setClipRect(track);
        p.setBrush(C::blue());
        p.drawRoundedRect(seg, track.height() / 2, track.height() / 2);
    }

private:
    QVariantAnimation _run;
};

QWidget* dot(QRgb color) {
    auto* w = new QWidget;
    w->setFixedSize(10, 10);
    // name() gives #rrggbb, so an alpha value in the colour is dropped. A radius of 5 on a 10
    // pixel square makes a circle.
    w->setStyleSheet(QStringLiteral("background:%1;border-radius:5px;").arg(QColor::fromRgba(color).name()));
    return w;
}

QWidget* centred(const QString& text, const char* name) {
    auto* l = ui::label(text, 12, 400, &C::ink3, 3, 1.4);
    l->setAlignment(Qt::AlignHCenter);
    l->setObjectName(QLatin1String(name));
    return l;
}

}  // namespace

SmartDownloadSheet::SmartDownloadSheet(QJsonObject asset, OnStart onStart, ProbeSetup setup, QWidget* parent)
    : QWidget(parent), _asset(std::move(asset)), _onStart(std::move(onStart)), _setup(std::move(setup)) {
    setObjectName(QStringLiteral("smartDownloadSheet"));
    if (!_setup.prefs && Api::I().initialised()) _setup.prefs = &Api::I().prefs();
    for (const QJsonValue& v : json::arr(_asset, QStringLiteral("sources")))
        if (v.isObject()) _sources << v.toObject();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = ui::label(QStringLiteral("智能下载"), 18, 900, &C::ink, 1);
    column->addWidget(title);
    column->addSpacing(6);
    auto* file = ui::label(json::str(_asset, QStringLiteral("name")) + QStringLiteral(" · ") +
                               fmt::sizeFmt(_asset.value(QLatin1String("size"))),
                           12.5, 400, &C::ink2, 2);
    file->setObjectName(QStringLiteral("smartFile"));
    column->addWidget(file);
    column->addSpacing(14);
    _body = new QVBoxLayout;
    _body->setSpacing(10);
    column->addLayout(_body);
    // _testing starts true, so this first build shows the running bar. _test() is not awaited and
    // carries on after the constructor returns.
    build();
    _test();
}

void SmartDownloadSheet::build() {
    ui::clearLayout(_body);
    if (_testing) {
        _body->addWidget(new RunningBar(6));
        _body->addWidget(centred(QStringLiteral("正在用小片段并行检测下载线路…"), "smartTesting"));
        return;
    }
    const int shown = _showAll ? int(_results.size()) : std::min<int>(kTopLines, int(_results.size()));
    for (int i = 0; i < shown; ++i) _body->addWidget(buildRow(i));
    // The count on the button is that of all sources, tested or not. Pressing it sets _showAll, so
    // the next build leaves the button out.
    if (!_showAll && _sources.size() > kTopLines) {
        QPointer<SmartDownloadSheet> self(this);
        auto* all = new PillBtn({.label = QStringLiteral("查看全部线路（%1）").arg(_sources.size()),
                                 .onTap =
                                     [self] {
                                         if (self) self->testRemaining();
                                     },
                                 .height = 40});
        all->setObjectName(QStringLiteral("smartShowAll"));
        _body->addWidget(all);
    }
    if (_testingRest) {
        _body->addWidget(new RunningBar(3));
        _body->addWidget(centred(QStringLiteral("正在分批检测其余线路…"), "smartTestingRest"));
    }
    _body->addWidget(centred(
        QStringLiteral("测速结果缓存 6 小时；公共线路异常会自动切换，官方下载独立保留。"), "smartNote"));
}

QWidget* SmartDownloadSheet::buildRow(int index) {
    const LineResult& r = _results.at(index);
    // Only a working line in first place is recommended; if the first result failed, no row gets
    // the mark.
    const bool best = index == 0 && r.ok;
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    QWidget* status = r.ok ? dot(best ? kBestDot : kWorkingDot) : dot(C::ink3.rgba());
    status->setObjectName(QStringLiteral("lineDot"));
    row->addWidget(status, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ui::label(json::str(r.source, QStringLiteral("name")), 14, 800, &C::ink, 1));
    auto* note = ui::label(r.note, 12, 400, &C::ink3, 1);
    note->setObjectName(QStringLiteral("lineNote"));
    texts->addWidget(note);
    row->addLayout(texts, 1);
    if (best) {
        auto* label = ui::label(QStringLiteral("推荐"), 12.5, 900, ColorRef::rgba(kBestDot), 1);
        label->setObjectName(QStringLiteral("lineBest"));
        row->addWidget(label, 0, Qt::AlignVCenter);
    } else {
        row->addWidget(new LineIcon({kChevron}, {}, &C::ink3, 18, 2.4), 0, Qt::AlignVCenter);
    }
    QPointer<SmartDownloadSheet> self(this);
    std::function<void()> tap;
    // A failed line keeps an empty handler. For a working one the index stays right because each
    // new ranking is followed at once by new rows.
    if (r.ok)
        tap = [self, index] {
            if (self) self->pick(index);
        };
    auto* box = new Brutal({.child = content,
                            .color = &C::paper,
                            .radius = 14,
                            .depth = r.ok ? 2.5 : 0,
                            .border = 2,
                            .padding = QMarginsF(14, 10, 14, 10),
                            .onTap = std::move(tap)});
    box->setObjectName(QStringLiteral("lineRow"));
    return box;
}

QCoro::Task<QList<LineResult>> SmartDownloadSheet::probeAll(QList<QJsonObject> sources) {
    // Every probe starts at once; they are collected in order afterwards.
    std::vector<QCoro::Task<LineResult>> running;
    running.reserve(sources.size());
    // A QCoro task runs as soon as it is called, up to its first wait, so this loop sets all
    // probes going. Probes of 1, 4 and 2 seconds are together done after about 4, not 7.
    for (const QJsonObject& s : sources) running.push_back(probeLine(s, _setup));
    // From here on no member is read, so the wait needs no check that the sheet still exists;
    // results keep the order of `sources`.
    QList<LineResult> out;
    for (QCoro::Task<LineResult>& t : running) {
        // Awaited apart.
        out << co_await std::move(t);
    }
    co_return out;
}

QCoro::Task<> SmartDownloadSheet::_test() {
    QPointer<SmartDownloadSheet> self(this);
    const QList<QJsonObject> candidates =
        firstPassSources(_sources, json::str(_asset, QStringLiteral("name")));
    // Awaited apart.
    QCoro::Task<QList<LineResult>> pass = probeAll(candidates);
    const QList<LineResult> results = co_await std::move(pass);
    // The sheet may have been closed during the probes; its members must not be touched then.
    if (!self) co_return;
    _results = rankLines(results);
    _testing = false;
    build();
}

void SmartDownloadSheet::testRemaining() {
    _testRemaining();
}

QCoro::Task<> SmartDownloadSheet::_testRemaining() {
    if (_testingRest) co_return;
    QPointer<SmartDownloadSheet> self(this);
    _showAll = true;
    _testingRest = true;
    build();
    // The list is fixed before the loop, so results added along the way do not shift the batches.
    // With a kProbeBatch of 4, ten lines would go as 4, 4 and 2; with none left the loop is
    // skipped.
    const QList<QJsonObject> rest = untestedSources(_sources, _results);
    for (qsizetype from = 0; from < rest.size(); from += kProbeBatch) {
        // Awaited apart.
        QCoro::Task<QList<LineResult>> batch = probeAll(rest.mid(from, kProbeBatch));
        const QList<LineResult> results = co_await std::move(batch);
        if (!self) co_return;
        // The whole list is ranked again, so a line from a late batch can take first place.
        _results = rankLines(_results + results);
        build();
    }
    _testingRest = false;
    build();
}

void SmartDownloadSheet::pick(int index) {
    const QStringList addresses = startAddresses(_results, index);
    if (addresses.isEmpty()) return;
    // The callback is copied out first, so nothing after closeSheet() reads a member of a sheet
    // that may be going away.
    const OnStart start = _onStart;
    closeSheet(this);
    if (start) start(addresses);
}
