/*
 * Builds the accelerator screen and runs its work as coroutines over shared page state. One flow
 * loads the download lines and measures them into _lines and _results; the other resolves the
 * pasted address into _assets, then passes through the package sheet and the source sheet to the
 * download. The flows meet in _results, which orders the sources offered for a package. Widgets
 * are not bound to the state, so code that changes a field calls rebuild() to show it. A coroutine
 * that needs the page after a co_await first checks its QPointer and _closing, because the page
 * may have gone meanwhile.
 */
#include "downloads/accelerator.h"

#include "core/api.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/theme.h"
#include "downloads/download_packages.h"
#include "downloads/download_sheet.h"
#include "downloads/link_resolution.h"
#include "downloads/package_picker.h"
#include "ui/elided_label.h"
#include "ui/icons.h"
#include "ui/keep_clear.h"
#include "ui/navigator.h"
#include "ui/page_scroll.h"
#include "ui/pull_refresh.h"
#include "ui/sheet.h"
#include "ui/spinner.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

constexpr QRgb kCardBlue = 0xFF0B6BD8;
constexpr QRgb kButtonYellow = 0xFFFFC93C;
constexpr QRgb kButtonInk = 0xFF15171C;
constexpr QRgb kWhite = 0xFFFFFFFF;
// QRgb holds alpha in its top byte: 0xCC is 204 of 255, so 80 per cent white, and 0x99 in the
// caption colour is 153 of 255, so 60 per cent.
constexpr QRgb kSoftWhite = 0xCCFFFFFF;
constexpr QRgb kCaptionWhite = 0x99FFFFFF;
// The field keeps its white fill in both themes, so its text stays dark.
constexpr QRgb kFieldInk = 0xFF15171C;
constexpr QRgb kFieldHint = 0xFF8A8F98;
constexpr QRgb kNotice = C::kCoral;
constexpr QRgb kNoticeTint = 0x1FFF6B5B;  // 12 per cent of the notice colour
constexpr QRgb kTestTeal = C::kTeal;
constexpr QRgb kPickBlue = C::kBlue;
constexpr QRgb kBadResult = C::kCoral;
constexpr double kSide = 16;
// The group size _testAll() asks lineBatches() for. The tests of one group are started together
// and all awaited before the next group begins.
constexpr int kBatch = 5;

const QStringList kLinkPaths = {"M10 7.5H7.5a4.5 4.5 0 0 0 0 9H10", "M14 7.5h2.5a4.5 4.5 0 0 1 0 9H14",
                                "M8.5 12h7"};
const QStringList kPastePaths = {"M9 3.5h6v3H9z", "M8 5H5.5v15.5h13V5H16", "M9 11h6", "M9 15h4"};

// Walks the keys in order of preference and takes the first whose text is not empty. With
// {"title", "repo"}, an empty title and a repo of "a/b" the result is "a/b"; the fallback is used
// only when every key came up empty.
QString firstText(const QJsonObject& o, std::initializer_list<const char*> keys, const QString& fallback) {
    for (const char* key : keys)
        if (const QString t = json::str(o, QLatin1String(key)); !t.isEmpty()) return t;
    return fallback;
}

LineIcon* icon(const QStringList& paths, ColorRef color, int size) {
    auto* i = new LineIcon(paths, {}, std::move(color), size, 2);
    i->setFixedSize(size, size);
    // Lets presses fall through to the widget underneath, so an icon inside a button does not
    // swallow the click meant for it.
    i->setAttribute(Qt::WA_TransparentForMouseEvents);
    return i;
}

// A rounded fill behind a child, without an outline.
class RoundBox : public QWidget {
public:
    RoundBox(QColor fill, double radius) : _fill(fill), _radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_fill);
        p.drawPath(ui::roundedPath(QRectF(rect()), _radius));
    }

private:
    QColor _fill;
    double _radius;
};

// Calls its ColorRef at each paint instead of storing a QColor, so a colour that changes later
// shows at the next repaint. RoundBox, by contrast, keeps the colour it was built with.
class Dot : public QWidget {
public:
    explicit Dot(ColorRef color) : _color(std::move(color)) {
        setFixedSize(10, 10);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QColor color() const { return _color(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_color());
        p.drawEllipse(QRectF(rect()));
    }

private:
    ColorRef _color;
};

// A line without a result and a line whose result is not ok share the muted ink; only an ok result
// turns teal. The source sheet does not use this function and paints a result that is not ok in
// coral.
ColorRef resultColor(const std::optional<LineSpeed>& r) {
    return r && r->ok ? ColorRef::rgba(kTestTeal) : ColorRef(&C::ink3);
}

// A tappable card of a line or a source: a mark, the bold name over an optional second
// line, and a word at the right.
Brutal* choiceCard(QWidget* mark, ElidedLabel* name, ElidedLabel* second, ElidedLabel* trailing,
                   std::function<void()> onTap) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(mark, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(name);
    // `second` may be null, which leaves a card with the name alone; the source sheet relies on
    // this for lines without a measurement. The other widgets are used unchecked and must exist.
    if (second) texts->addWidget(second);
    // The stretch gives the texts all the spare width, so the word at the right stays at the edge
    // of the card.
    row->addLayout(texts, 1);
    trailing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(trailing, 0, Qt::AlignVCenter);
    return new Brutal(
        {.child = content, .radius = 16, .padding = QMarginsF(14, 11, 14, 11), .onTap = std::move(onTap)});
}

}  // namespace

AcceleratorPage::AcceleratorPage(QWidget* parent)
    : AcceleratorPage(AcceleratorSetup::fromEnvironment(), LineClient::Timing{}, parent) {}

// Creates every widget once, then calls rebuild() to fill them from the initial state, and only
// then starts loading. rebuild() uses the button, notice, asset and line members without null
// checks, so a widget it touches must be created above that call.
AcceleratorPage::AcceleratorPage(AcceleratorSetup setup, LineClient::Timing timing, QWidget* parent)
    : QWidget(parent), _setup(std::move(setup)) {
    setObjectName(QStringLiteral("acceleratorPage"));
    _client = new LineClient(timing, this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _bar = new TopBar({.title = QStringLiteral("加速服务"), .actions = {}, .back = true});
    // Hidden until showEvent() knows where the page sits.
    _bar->backButton()->hide();
    outer->addWidget(_bar);

    // Pulling the list down loads the lines again.
    _scroll = new RefreshScroll([this] { return _load(); }, C::blue());
    _scroll->setObjectName(QStringLiteral("acceleratorScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(int(kSide), 4, int(kSide), 28);
    column->setSpacing(0);
    _scroll->setWidget(body);
    _scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() switches automatic background filling on for its widget, so this
    // has to come after it. With the viewport and the body both unfilled, the colour drawn by
    // paintEvent() shows through.
    body->setAutoFillBackground(false);
    outer->addWidget(_scroll, 1);

    column->addWidget(buildInputCard());
    column->addSpacing(14);

    // fromRgba() keeps the alpha of the tint; the QColor constructor that takes a QRgb would
    // ignore it and paint a solid box.
    _noticeBox = new RoundBox(QColor::fromRgba(kNoticeTint), 14);
    _noticeBox->setObjectName(QStringLiteral("noticeBox"));
    auto* noticeLay = new QVBoxLayout(_noticeBox);
    noticeLay->setContentsMargins(14, 12, 14, 12);
    _noticeText = ui::label(QString(), 13.5, 700, ColorRef::rgba(kNotice), 0);
    _noticeText->setObjectName(QStringLiteral("noticeText"));
    noticeLay->addWidget(_noticeText);
    column->addWidget(_noticeBox);

    _assetSection = new QWidget;
    _assetSection->setObjectName(QStringLiteral("assetSection"));
    auto* assetLay = new QVBoxLayout(_assetSection);
    assetLay->setContentsMargins(0, 14, 0, 0);
    assetLay->setSpacing(10);
    _assetTitle = ui::label(QString(), 17, 900, &C::ink, 2);
    _assetTitle->setObjectName(QStringLiteral("assetTitle"));
    assetLay->addWidget(_assetTitle);
    // _resolve() opens the package sheet by itself once. This button opens it again from the same
    // _assets after the user has closed it, without another request.
    auto* pick = new PillBtn({.label = QStringLiteral("选择安装包"),
                              .color = ColorRef::rgba(kPickBlue),
                              .textColor = C::fgOn(QColor::fromRgba(kPickBlue)),
                              .onTap = [this] { _pickPackage(); }});
    pick->setObjectName(QStringLiteral("pickPackage"));
    assetLay->addWidget(pick, 0, Qt::AlignLeft);
    column->addWidget(_assetSection);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 22, 0, 0);
    head->setSpacing(10);
    head->addWidget(ui::label(QStringLiteral("当前线路"), 19, 900, &C::ink, 1), 1, Qt::AlignVCenter);
    _testAllButton = new PillBtn({.label = QStringLiteral("全部测速"),
                                  .color = ColorRef::rgba(kTestTeal),
                                  .textColor = C::fgOn(QColor::fromRgba(kTestTeal)),
                                  .onTap = [this] { _testAll(); },
                                  .height = 38});
    _testAllButton->setObjectName(QStringLiteral("testAll"));
    head->addWidget(_testAllButton, 0, Qt::AlignVCenter);
    column->addLayout(head);
    column->addSpacing(6);
    column->addWidget(ui::label(QStringLiteral("测速由你的设备直连完成，结果更符合你当前的网络。"), 12.5, 500,
                                &C::ink3, 2));
    column->addSpacing(12);

    // The layout stays for the life of the page, while buildLines() replaces what is in it.
    _lineColumn = new QVBoxLayout;
    _lineColumn->setContentsMargins(0, 0, 0, 0);
    _lineColumn->setSpacing(10);
    column->addLayout(_lineColumn);
    column->addStretch(1);

    rebuild();
    // The returned task is dropped on purpose of flow: a QCoro task starts when it is called and
    // goes on without its handle. The constructor therefore returns while the request is still
    // running, and the spinner stays until _load() finishes.
    _load();
}

AcceleratorPage::~AcceleratorPage() {
    // Work still awaiting the client ends now and finds the screen closing.
    _closing = true;
    // Left to the QWidget destructor, the client would go as a child only after this class's
    // members were destroyed, and coroutines resumed by that would read dead fields. Deleting it
    // here keeps the members alive for them. The QPointer to the page is still set at this point,
    // so _closing, set just before, is what stops them.
    delete _client;
    _client = nullptr;
}

// Builds the blue card and sets _controller and _resolveButton, which rebuild() and _resolve()
// need. The returned card has no parent yet; the caller's layout adopts it.
QWidget* AcceleratorPage::buildInputCard() {
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    auto* rocket = new Gi(QStringLiteral("rocket"), QColor::fromRgba(kWhite), 26, ColorRef::rgba(kWhite));
    rocket->setFixedSize(26, 26);
    top->addWidget(rocket, 0, Qt::AlignVCenter);
    top->addStretch(1);
    auto* caption = ui::label(QStringLiteral("GITHUB SPEED"), 11, 800, ColorRef::rgba(kCaptionWhite), 1);
    QFont f = caption->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    caption->setFont(f);
    top->addWidget(caption, 0, Qt::AlignVCenter);
    col->addLayout(top);
    col->addSpacing(12);
    col->addWidget(ui::label(QStringLiteral("粘贴链接，自动找安装包"), 22, 900, ColorRef::rgba(kWhite), 2));
    col->addSpacing(6);
    col->addWidget(ui::label(QStringLiteral("仓库主页、Release 页面或安装包直链都可以。"), 13.5, 500,
                             ColorRef::rgba(kSoftWhite), 2));
    col->addSpacing(16);

    auto* field = new RoundBox(QColor::fromRgba(kWhite), 14);
    field->setObjectName(QStringLiteral("inputField"));
    auto* row = new QHBoxLayout(field);
    row->setContentsMargins(12, 4, 6, 4);
    row->setSpacing(8);
    row->addWidget(icon(kLinkPaths, ColorRef::rgba(kFieldHint), 20), 0, Qt::AlignVCenter);
    _controller = new QLineEdit;
    _controller->setObjectName(QStringLiteral("linkInput"));
    _controller->setFrame(false);
    _controller->setFont(ui::font(15, 600));
    _controller->setPlaceholderText(_setup.github.webAuthority() + QStringLiteral("/作者/项目"));
    _controller->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    _controller->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:%1;border:none;}")
                                   .arg(QColor::fromRgba(kFieldInk).name()));
    QPalette pal = _controller->palette();
    // The style sheet covers only background, text and border, so the hint colour is given through
    // the palette.
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(kFieldHint));
    _controller->setPalette(pal);
    _controller->setMinimumHeight(40);
    connect(_controller, &QLineEdit::returnPressed, this, [this] { _resolve(); });
    row->addWidget(_controller, 1);
    auto* pasteIcon = icon(kPastePaths, ColorRef::rgba(kFieldInk), 18);
    auto* pasteButton = new IconBtn({.icon = pasteIcon, .onTap = [this] { paste(); }, .size = 36});
    pasteButton->setObjectName(QStringLiteral("pasteButton"));
    pasteButton->setToolTip(QStringLiteral("粘贴"));
    pasteButton->setColor(ColorRef::rgba(kWhite));
    pasteButton->setDepth(0);
    pasteButton->setBorder(0);
    row->addWidget(pasteButton, 0, Qt::AlignVCenter);
    col->addWidget(field);
    col->addSpacing(14);

    _resolveButton = new PillBtn({.label = QStringLiteral("解析并下载"),
                                  .color = ColorRef::rgba(kButtonYellow),
                                  .textColor = ColorRef::rgba(kButtonInk),
                                  .onTap =
                                      [this] {
                                          if (!_resolving) _resolve();
                                      },
                                  .height = 46});
    _resolveButton->setObjectName(QStringLiteral("resolveButton"));
    col->addWidget(_resolveButton);

    auto* card = new Brutal(
        {.child = content, .color = ColorRef::rgba(kCardBlue), .padding = QMarginsF(18, 16, 18, 18)});
    card->setObjectName(QStringLiteral("inputCard"));
    return card;
}

void AcceleratorPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

void AcceleratorPage::showEvent(QShowEvent*) {
    // Pushed as a page it can go back; as the shell's tab it is the root.
    const Navigator* nav = Navigator::of(this);
    // Decided at each show because the constructor cannot know where the page will be placed.
    // Index 0 is the root, and -1 means the page is not itself in the navigator's list, as when it
    // sits inside another page; both hide the button.
    _bar->backButton()->setVisible(nav && nav->pages().indexOf(this) > 0);
}

// Copies the whole state into the widgets. The line cards are created anew each time, so no
// pointer to a card may be kept across this call; the other parts only get new texts and
// visibility. The address field is left alone, so typing survives a rebuild.
void AcceleratorPage::rebuild() {
    _resolveButton->setLabel(_resolving ? QStringLiteral("正在解析…") : QStringLiteral("解析并下载"));
    buildNotice();
    buildAssets();
    buildLineHead();
    buildLines();
}

void AcceleratorPage::buildNotice() {
    _noticeText->setText(_notice.value_or(QString()));
    _noticeBox->setVisible(_notice.has_value());
}

void AcceleratorPage::buildAssets() {
    _assetTitle->setText(_pickTitle.value_or(QStringLiteral("选择安装包")));
    _assetSection->setVisible(!_assets.isEmpty());
}

void AcceleratorPage::buildLineHead() {
    _testAllButton->setLabel(_testing ? QStringLiteral("测速中…") : QStringLiteral("全部测速"));
}

void AcceleratorPage::buildLines() {
    ui::clearLayout(_lineColumn);
    // Cleared together with the layout, so lineCards() never hands out cards of an earlier build.
    _lineCards.clear();
    // Tested before the empty list, because _lines is also empty during the first load and the
    // page would otherwise claim that there are no lines.
    if (_loading) {
        auto* spinner = new Spinner(30);
        spinner->setObjectName(QStringLiteral("linesLoading"));
        _lineColumn->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (_lines.isEmpty()) {
        auto* none = ui::label(QStringLiteral("暂时没有可用线路"), 14, 600, &C::ink3, 1);
        none->setObjectName(QStringLiteral("linesEmpty"));
        none->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        _lineColumn->addWidget(none);
        return;
    }
    // The order is worked out from the current results at each build, so a card may move when its
    // test ends.
    for (const QJsonObject& line : sortByResults(_lines, _results)) {
        const QString key = json::str(line, QStringLiteral("key"));
        // No entry under the key means the line is untested and its card invites a tap. An entry
        // can also be the testing() mark set by _testOne(), whose label is then shown like that of
        // a finished result.
        const auto found = _results.constFind(key);
        const std::optional<LineSpeed> result =
            found == _results.cend() ? std::nullopt : std::optional<LineSpeed>(*found);

        auto* dot = new Dot(resultColor(result));
        dot->setObjectName(QStringLiteral("lineDot"));
        auto* name = ui::label(json::str(line, QStringLiteral("name")), 14.5, 800, &C::ink, 1);
        name->setObjectName(QStringLiteral("lineName"));
        auto* host = ui::label(json::str(line, QStringLiteral("host")), 12, 500, &C::ink3, 1);
        host->setObjectName(QStringLiteral("lineHost"));
        auto* label =
            ui::label(result ? result->label() : QStringLiteral("点击测速"), 13, 800, resultColor(result), 1);
        label->setObjectName(QStringLiteral("lineResult"));
        ui::keepUncovered(label);
        QPointer<AcceleratorPage> self(this);
        Brutal* card = choiceCard(dot, name, host, label, [self, line] {
            if (self) self->_testOne(line);
        });
        card->setObjectName(QStringLiteral("lineCard"));
        card->setProperty("lineKey", key);
        _lineColumn->addWidget(card);
        _lineCards << card;
    }
}

QList<QJsonObject> AcceleratorPage::_builtInLines() const {
    return builtInLines(_setup);
}

// Serves both the first load and the pull to refresh. An exception, or an answer that yields no
// list, ends with the built-in lines and a notice, so the page stays usable without the server.
// _lines is replaced only once the outcome is known, so a refresh keeps the old cards in view
// meanwhile.
QCoro::Task<> AcceleratorPage::_load() {
    QPointer self(this);
    std::optional<QList<QJsonObject>> merged;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> request = Api::I().get(QStringLiteral("/accelerator/lines"), false);
        const QJsonValue answer = co_await std::move(request);
        // Checked before _builtInLines(), which reads _setup from the page. The check after the
        // try block is still needed, since an exception skips this one.
        if (!self || _closing) co_return;
        merged = linesFromAnswer(answer, _builtInLines());
    } catch (...) {
        merged.reset();
    }
    if (!self || _closing) co_return;
    if (merged) {
        _lines = *merged;
    } else {
        _lines = _builtInLines();
        _notice = QStringLiteral("服务器线路配置暂时不可用，已启用内置备用线路，可正常测速和使用。");
    }
    // Nothing in this class sets it back to true, so the spinner belongs to the first load alone.
    _loading = false;
    rebuild();
}

// Reads the page only before its co_await, so it needs no check afterwards; its callers do that
// before they store the speed. Without a client the line counts as failed.
QCoro::Task<LineSpeed> AcceleratorPage::_test(QJsonObject line) {
    QPointer<LineClient> client(_client);
    if (!client) co_return LineSpeed::failed(0);
    // Awaited apart.
    QCoro::Task<LineSpeed> test = client->test(std::move(line));
    co_return co_await std::move(test);
}

// Takes the line by value, since rebuild() replaces the card whose tap handler holds the original.
// The testing mark is stored and shown before the wait, and the real result then overwrites it
// under the same key.
QCoro::Task<> AcceleratorPage::_testOne(QJsonObject line) {
    QPointer self(this);
    const QString key = json::str(line, QStringLiteral("key"));
    _results.insert(key, LineSpeed::testing());
    rebuild();
    // Awaited apart.
    QCoro::Task<LineSpeed> test = _test(std::move(line));
    const LineSpeed result = co_await std::move(test);
    if (!self || _closing) co_return;
    _results.insert(key, result);
    rebuild();
}

QCoro::Task<> AcceleratorPage::_testAll() {
    QPointer self(this);
    // A second run would clear the results the first is still collecting, so a tap during a run
    // does nothing.
    if (_testing || _lines.isEmpty()) co_return;
    _testing = true;
    _results.clear();
    rebuild();
    for (const QList<QJsonObject>& batch : lineBatches(_lines, kBatch)) {
        std::vector<QCoro::Task<LineSpeed>> running;
        running.reserve(batch.size());
        // Each call already starts its test, as a QCoro task runs up to its first suspension when
        // created. Awaiting them one by one here instead would make each test wait for the one
        // before.
        for (const QJsonObject& line : batch) running.push_back(_test(line));
        QList<LineSpeed> speeds;
        for (QCoro::Task<LineSpeed>& test : running) {
            // Awaited apart.
            const LineSpeed speed = co_await std::move(test);
            if (!self || _closing) co_return;
            // Speeds are appended in the order the tests were started, not the order they finish,
            // so speeds.at(i) belongs to batch.at(i) even if the third line answers first.
            speeds << speed;
        }
        for (qsizetype i = 0; i < batch.size(); ++i)
            _results.insert(json::str(batch.at(i), QStringLiteral("key")), speeds.at(i));
        // One rebuild for the whole batch, so the cards are sorted again once and not after every
        // single test.
        rebuild();
    }
    _testing = false;
    rebuild();
}

void AcceleratorPage::paste() {
    const QString text = QGuiApplication::clipboard()->text();
    // A clipboard without text, such as one holding a picture, gives an empty string and leaves
    // the typed address as it was.
    if (!text.isEmpty()) _controller->setText(text);
}

// Asks the server first and falls back to resolving on the device, then opens the package sheet if
// there is something to pick. `text` is kept for the whole run: both ways of resolving use it, and
// it returns to the field when the answer has no normalized address.
QCoro::Task<> AcceleratorPage::_resolve() {
    QPointer self(this);
    const QString text = _controller->text().trimmed();
    if (text.isEmpty()) {
        toast(this, QStringLiteral("粘贴 GitHub 项目或安装包链接"));
        co_return;
    }
    _resolving = true;
    _notice.reset();
    // The old packages, title and notice go before the wait, so nothing from the previous address
    // can be picked while the new one is being resolved.
    _assets = QJsonArray();
    _pickTitle.reset();
    rebuild();

    std::optional<QJsonObject> answer;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> request =
            Api::I().post(QStringLiteral("/accelerator/resolve"), QJsonObject{{"encoded", hexEncode(text)}});
        const QJsonValue value = co_await std::move(request);
        // A reply that is not an object leaves `answer` unset and takes the same local fallback as
        // an exception.
        if (value.isObject()) answer = value.toObject();
    } catch (...) {
        // C++ allows no co_await inside a catch handler, so the fallback, which has to wait, runs
        // below and this handler only marks the answer as missing.
        answer.reset();
    }
    if (!self || _closing) co_return;

    if (answer) {
        _assets = json::arr(*answer, QStringLiteral("assets"));
        _pickTitle = firstText(*answer, {"title", "repo"}, QStringLiteral("下载文件"));
        _controller->setText(firstText(*answer, {"normalized"}, text));
        rebuild();
        // An answer with no assets still counts as the server's verdict: its message is shown, and
        // the local fallback is not tried.
        if (_assets.isEmpty())
            toast(this, firstText(*answer, {"message"}, QStringLiteral("没有找到可下载的安装包")));
    } else {
        // Awaited apart.
        QCoro::Task<std::optional<QJsonObject>> local =
            resolveLocally(text, _lines, QPointer<LineClient>(_client), _setup.github);
        const std::optional<QJsonObject> found = co_await std::move(local);
        if (!self || _closing) co_return;
        if (!found) {
            // _assets is still empty from the start of the run, so the asset section stays hidden
            // and no sheet opens.
            _notice = QStringLiteral("链接无法识别或 GitHub 暂时不可访问，请检查仓库地址后重试。");
        } else {
            _assets = json::arr(*found, QStringLiteral("assets"));
            _pickTitle = firstText(*found, {"title"}, QStringLiteral("下载文件"));
            _controller->setText(firstText(*found, {"normalized"}, text));
            _notice = QStringLiteral("服务器解析暂时不可用，已通过 GitHub 和内置线路完成解析。");
        }
    }
    // Cleared before the package sheet is awaited. That wait lasts as long as the user takes, and
    // the button would otherwise read as busy all the while.
    _resolving = false;
    rebuild();
    if (!_assets.isEmpty()) {
        // Awaited apart.
        QCoro::Task<> pick = _pickPackage();
        co_await std::move(pick);
    }
}

// Offers an asset only if at least one of its sources passes isHttpDownloadUrl() and fromAsset()
// accepts it. One good source among three is enough; an asset whose sources all fail is left out.
// If none remains, the sheet still opens and carries the message set below.
QCoro::Task<> AcceleratorPage::_pickPackage() {
    QPointer self(this);
    QList<DownloadPackage> packages;
    for (const QJsonValue& v : std::as_const(_assets)) {
        const QJsonObject asset = v.toObject();
        const QList<QJsonObject> sources = sortedSources(asset, _results);
        const bool reachable = std::any_of(sources.cbegin(), sources.cend(), [](const QJsonObject& s) {
            return isHttpDownloadUrl(json::str(s, QStringLiteral("url")));
        });
        if (!reachable) continue;
        if (const auto p = DownloadPackage::fromAsset(asset)) packages << *p;
    }
    const bool preRelease = isPreReleaseTitle(_pickTitle.value_or(QString()));
    DownloadPackagesOptions options;
    options.accelerated = true;
    options.emptyMessage = QStringLiteral("没有找到可通过线路下载的安装包。");
    // Awaited apart.
    QCoro::Task<std::optional<DownloadPackage>> picked =
        showDownloadPackages(this, packages, preRelease, QStringLiteral("选择安装包"), options);
    const std::optional<DownloadPackage> chosen = co_await std::move(picked);
    // Without a choice the flow ends here; the assets stay, so the button on the page can start it
    // again.
    if (!self || _closing || !chosen) co_return;
    // Awaited apart.
    QCoro::Task<> sources = _showSources(chosen->asset());
    co_await std::move(sources);
}

QCoro::Task<> AcceleratorPage::_showSources(QJsonObject asset) {
    const QList<QJsonObject> sources = sortedSources(asset, _results);
    const std::optional<DownloadPackage> package = DownloadPackage::fromAsset(asset);
    // A copy taken as the sheet opens, used for the rows' speeds. Tests that finish while it is
    // open change the page's list but not these rows.
    const LineResults results = _results;
    QPointer<AcceleratorPage> self(this);

    // Facts that are missing are skipped, so the joined line has no stray separators. An
    // architecture label "arm64" and a suffix "apk" with no size give "arm64 · APK".
    QStringList facts;
    if (package && !package->archLabel().isEmpty()) facts << package->archLabel();
    if (package && !package->suffix().isEmpty()) facts << package->suffix().toUpper();
    const QJsonValue size = asset.value(QLatin1String("size"));
    if (size.isDouble() && size.toDouble() > 0) facts << fmt::sizeFmt(size);
    const QString title = package ? package->title() : QStringLiteral("选择加速线路");

    const SheetBuilder builder = [=](QWidget* panel) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("sourceSheet"));
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(4, 4, 4, 4);
        col->setSpacing(0);
        auto* heading = ui::label(title, 19, 900, &C::ink, 2);
        heading->setObjectName(QStringLiteral("sourceTitle"));
        col->addWidget(heading);
        col->addSpacing(6);
        auto* line = ui::label(facts.join(QStringLiteral(" · ")), 13, 600, &C::ink3, 1);
        line->setObjectName(QStringLiteral("sourceFacts"));
        col->addWidget(line);
        col->addSpacing(14);
        // The tap handlers may outlive the panel, so they hold it weakly and close it only if it
        // is still there.
        QPointer<QWidget> inside(panel);
        for (const QJsonObject& source : sources) {
            auto* glyph = new Gi(QStringLiteral("rocket"), std::nullopt, 24);
            glyph->setFixedSize(24, 24);
            auto* name = ui::label(json::str(source, QStringLiteral("name")), 14.5, 800, &C::ink, 1);
            name->setObjectName(QStringLiteral("sourceName"));
            ElidedLabel* speed = nullptr;
            if (const auto r = results.constFind(json::str(source, QStringLiteral("key")));
                r != results.cend()) {
                speed = ui::label(r->label(), 12.5, 700, ColorRef::rgba(r->ok ? kTestTeal : kBadResult), 1);
                speed->setObjectName(QStringLiteral("sourceSpeed"));
            }
            Brutal* card =
                choiceCard(glyph, name, speed, ui::label(QStringLiteral("下载"), 13.5, 900, &C::ink, 1),
                           [self, inside, asset, source, sources] {
                               // A source without an address still gets a card, but a tap on it
                               // does nothing and the sheet stays open for another choice.
                               if (!self || json::str(source, QStringLiteral("url")).isEmpty()) return;
                               if (inside) closeSheet(inside);
                               self->_download(asset, source, sources);
                           });
            card->setObjectName(QStringLiteral("sourceCard"));
            col->addWidget(card);
            col->addSpacing(10);
        }
        return box;
    };
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(this, builder);
    co_await std::move(sheet);
}

// Hands over the picked address with the others as fallbacks, in the order the sheet showed them.
// With sources A, B, an empty one and C, picking B gives the fallbacks A and C. Comparing
// addresses rather than positions also drops a second source that has the same address as the
// picked one.
void AcceleratorPage::_download(QJsonObject asset, QJsonObject source, QList<QJsonObject> sources) {
    const QString url = json::str(source, QStringLiteral("url"));
    if (url.isEmpty()) return;
    QString name = json::str(asset, QStringLiteral("name"));
    if (name.isEmpty()) name = QStringLiteral("download");
    QStringList fallbacks;
    for (const QJsonObject& s : sources) {
        const QString other = json::str(s, QStringLiteral("url"));
        if (!other.isEmpty() && other != url) fallbacks << other;
    }
    // Not awaited: the progress sheet and the download centre take over.
    ::downloadFile(this, {.name = name,
                          .url = url,
                          .fallbackUrls = fallbacks,
                          .size = json::integer(asset, QStringLiteral("size"))});
}
