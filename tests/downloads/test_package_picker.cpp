/*
 * Checks the package picker on three levels. planPackagePicker() decides on tabs, row order and
 * the recommended package from a package list and a machine. DownloadPackagePicker shows such a
 * plan as a widget, and showDownloadPackages() opens it as a sheet and hands back the choice
 * through a task. Packages are written as short strings that pkg() turns into real ones, and
 * widgets are found by object name, so renaming one in the picker breaks these tests.
 */
#include "downloads/download_packages.h"
#include "downloads/package_picker.h"

#include "core/fmt.h"
#include "core/time_scale.h"
#include "support/fake_platform.h"
#include "support/pane.h"
#include "support/support.h"
#include "ui/navigator.h"
#include "ui/save_feedback.h"
#include "ui/sheet.h"
#include "ui/ui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <qcoro/qcorotask.h>

namespace {

using P = PackagePlatform;
using A = PackageArch;

// "name.ext" or "{…}" for a release file, "link:{…}" for a link record.
DownloadPackage pkg(const QString& shown) {
    // Classifying can give no package, hence the optional. The prefix "link:" is five characters
    // long, which is what mid(5) cuts off before the JSON is read.
    std::optional<DownloadPackage> p;
    if (shown.startsWith(QLatin1String("link:")))
        p = DownloadPackage::fromLink(QJsonDocument::fromJson(shown.mid(5).toUtf8()).object(), false);
    else if (shown.startsWith(QLatin1Char('{')))
        p = DownloadPackage::fromAsset(QJsonDocument::fromJson(shown.toUtf8()).object());
    else
        p = DownloadPackage::fromAsset(QJsonObject{{"name", shown}});
    // Stops the whole run when a test string cannot be classified. Skipping it would shift the
    // list, and the tests refer to packages by their index.
    if (!p) qFatal("unclassified test package");
    return *p;
}

QList<DownloadPackage> pkgs(const QStringList& names) {
    QList<DownloadPackage> out;
    for (const QString& s : names) out << pkg(s);
    return out;
}

// Any other text, such as the "-" in the tables, stands for a machine whose architecture is not
// known.
std::optional<A> archArg(const QString& s) {
    if (s == QLatin1String("x64")) return A::x64;
    if (s == QLatin1String("x86")) return A::x86;
    if (s == QLatin1String("arm64")) return A::arm64;
    if (s == QLatin1String("arm")) return A::arm;
    return std::nullopt;
}

// Unknown names end up as Windows, so a misspelt platform in a table would be tested as Windows
// without any warning.
P platformArg(const QString& s) {
    if (s == QLatin1String("linux")) return P::linux;
    if (s == QLatin1String("macos")) return P::macos;
    if (s == QLatin1String("android")) return P::android;
    return P::windows;
}

QStringList labels(const QList<P>& tabs) {
    QStringList out;
    for (P p : tabs) out << packagePlatformLabel(p);
    return out;
}

// A pane: a window holding a navigator with its first page.
struct Pane : bvtest::Pane {
    // Adds a default window size to the shared test pane, so that tests which do not care about
    // layout can leave it out.
    explicit Pane(QSize size = {1000, 800}) : bvtest::Pane(size) {}
};

// Fixes the machine to Windows x64, so tabs and recommendation do not depend on the computer that
// runs the tests.
DownloadPackagePickerArgs pickerArgs(const QStringList& names) {
    DownloadPackagePickerArgs a;
    a.title = QStringLiteral("官方下载");
    a.packages = pkgs(names);
    a.device = P::windows;
    a.arch = A::x64;
    return a;
}

// Goes through the layout rather than searching for children, so the rows come back in the order
// shown. Layout items without a package name are left out. Call it again after a tab change
// instead of keeping the old list.
QList<QWidget*> rows(DownloadPackagePicker* picker) {
    QList<QWidget*> out;
    QLayout* lay = picker->list()->widget()->layout();
    for (int i = 0; i < lay->count(); ++i) {
        QWidget* w = lay->itemAt(i)->widget();
        if (w && w->findChild<ElidedLabel*>(QStringLiteral("packageName"))) out << w;
    }
    return out;
}

// Needs no null check for rows that come from rows(), since having this label is what makes a
// widget count as a row there.
QString mainText(QWidget* row) {
    return row->findChild<ElidedLabel*>(QStringLiteral("packageName"))->text();
}

QString buttonText(QWidget* row) {
    return row->findChild<PillBtn*>(QStringLiteral("packageButton"))->label();
}

QStringList chipTexts(QWidget* row) {
    QStringList out;
    for (Tag* t : row->findChildren<Tag*>()) out << t->text();
    return out;
}

// A row without a size label gives an empty string, which is how the tests recognise an unknown
// size.
QString sizeText(QWidget* row) {
    auto* l = row->findChild<ElidedLabel*>(QStringLiteral("packageSize"));
    return l ? l->text() : QString();
}

QList<PickChip*> tabChips(DownloadPackagePicker* picker) {
    QList<PickChip*> out;
    QLayout* lay = picker->findChild<QScrollArea*>(QStringLiteral("platformTabs"))->widget()->layout();
    for (int i = 0; i < lay->count(); ++i) {
        if (auto* chip = qobject_cast<PickChip*>(lay->itemAt(i)->widget())) out << chip;
    }
    return out;
}

// Marks the selected tab with a star, so one comparison covers the tabs, their order and the
// selection.
QStringList tabTexts(DownloadPackagePicker* picker) {
    QStringList out;
    for (PickChip* c : tabChips(picker))
        out << c->labelWidget()->text() + (c->isSelected() ? QStringLiteral("*") : QString());
    return out;
}

// Sends a real mouse click to the middle of the widget, so the press takes the same way as a
// user's.
void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Reads the first label of the feedback card now on screen. No card gives an empty string, so a
// test can also check that nothing was announced.
QString feedbackText() {
    QWidget* card = currentFeedbackCard();
    if (!card) return QString();
    const auto labels = card->findChildren<ElidedLabel*>();
    return labels.isEmpty() ? QString() : labels.first()->text();
}

}  // namespace

class TestPackagePicker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recommendation_data();
    void recommendation();
    void tabsPutThisMachineFirst_data();
    void tabsPutThisMachineFirst();
    void chosenTabAndRowOrder();
    void noPackages();

    // QTest runs this before the first test wherever it is declared, so the tests listed above it
    // also find the environment ready.
    void initTestCase();
    void rowsButtonsAndChips();
    void acceleratedRowsChooseLines();
    void preReleaseHighlightsNothing();
    void otherPackageShowsItsFileName();
    void sizes_data();
    void sizes();
    void switchingTabsStartsAtTheTop();
    void emptyListKeepsBarAndGuide();
    void officialBarCopies();
    void officialBarOpens_data();
    void officialBarOpens();
    void sheetAnswersTheChoice();
    void closeButtonAnswersNothing();
    void guideOpensAboveThePicker();
};

void TestPackagePicker::recommendation_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("arch");
    QTest::addColumn<QStringList>("packages");
    QTest::addColumn<bool>("preRelease");
    // The index refers to the order in which the row lists its packages, not to the order in which
    // the picker shows them.
    QTest::addColumn<int>("expected");  // index into packages, -1 for none

    const QString officialWin = R"(link:{"url":"https://apps.microsoft.com/detail/x","label":"Windows"})";
    // The matching package stands second in the list and still wins, so architecture counts for
    // more than position.
    QTest::newRow("win x64: own arch beats universal")
        << "windows"
        << "x64" << QStringList{"app-universal-setup.exe", "app-x64-setup.exe"} << false << 1;
    QTest::newRow("win x64: universal when no own arch")
        << "windows"
        << "x64" << QStringList{"app-universal-setup.exe", "app-arm64-setup.exe"} << false << 0;
    // An x86 installer is not recommended on x64, even when it is the only package there is.
    QTest::newRow("win x64: x86 only") << "windows"
                                       << "x64" << QStringList{"app-x86-setup.exe"} << false << -1;
    // Both packages match the architecture, but neither is an installer, so nothing is
    // recommended.
    QTest::newRow("win x64: portable and zip")
        << "windows"
        << "x64" << QStringList{"app-portable-x64.exe", "app-win-x64.zip"} << false << -1;
    // A name that says nothing about the architecture is not taken as universal, so there is no
    // recommendation.
    QTest::newRow("win x64: installer without arch") << "windows"
                                                     << "x64" << QStringList{"app-setup.exe"} << false << -1;
    // The official entry is a page to open and not a file. It is passed over although it comes
    // first.
    QTest::newRow("win x64: official entry")
        << "windows"
        << "x64" << QStringList{officialWin, "app-x64-setup.msi"} << false << 1;
    QTest::newRow("win x64: prerelease") << "windows"
                                         << "x64" << QStringList{"app-x64-setup.exe"} << true << -1;
    QTest::newRow("win arm64") << "windows"
                               << "arm64" << QStringList{"app-x64-setup.exe", "app-arm64-setup.exe"} << false
                               << 1;
    // The "win32" in a file name is read as x86, which makes the second package the match.
    QTest::newRow("win x86") << "windows"
                             << "x86" << QStringList{"app-x64.msi", "app-win32.msi"} << false << 1;
    // With an unknown architecture a universal installer is the one choice left; the x64 one is
    // not guessed to fit.
    QTest::newRow("win unknown arch: universal only")
        << "windows"
        << "-" << QStringList{"app-x64-setup.exe", "app-universal-setup.exe"} << false << 1;
    QTest::newRow("win unknown arch: no universal") << "windows"
                                                    << "-" << QStringList{"app-x64-setup.exe"} << false << -1;
    // Both files are for x64, written as x86_64 and amd64. The deb is recommended and the AppImage
    // is not, which the row with archives confirms by expecting none.
    QTest::newRow("linux x64: deb, not AppImage")
        << "linux"
        << "x64" << QStringList{"app-x86_64.AppImage", "app_amd64.deb"} << false << 1;
    QTest::newRow("linux arm64") << "linux"
                                 << "arm64" << QStringList{"app_amd64.deb", "app_arm64.deb"} << false << 1;
    QTest::newRow("linux x64: archives only")
        << "linux"
        << "x64" << QStringList{"app-x86_64.AppImage", "app-linux-x64.tar.gz"} << false << -1;
    QTest::newRow("linux x64: windows packages only")
        << "linux"
        << "x64" << QStringList{"app-x64-setup.exe"} << false << -1;
    QTest::newRow("macos arm64: universal dmg") << "macos"
                                                << "arm64" << QStringList{"app-universal.dmg"} << false << 0;
    // The names follow Android's own terms: armeabi-v7a is 32-bit arm and arm64-v8a is the match
    // for an arm64 device.
    QTest::newRow("android arm64") << "android"
                                   << "arm64" << QStringList{"app-armeabi-v7a.apk", "app-arm64-v8a.apk"}
                                   << false << 1;
}

void TestPackagePicker::recommendation() {
    QFETCH(QString, device);
    QFETCH(QString, arch);
    QFETCH(QStringList, packages);
    QFETCH(bool, preRelease);
    QFETCH(int, expected);
    const QList<DownloadPackage> list = pkgs(packages);
    // No tab is chosen here, so the plan opens the first one, which is where a package for this
    // machine would be.
    const PackagePickerPlan plan =
        planPackagePicker(list, std::nullopt, preRelease, platformArg(device), archArg(arch));
    if (expected < 0) {
        QVERIFY(!plan.recommended);
        return;
    }
    QVERIFY(plan.recommended);
    QVERIFY(*plan.recommended == list.at(expected));
    // The recommended package also has to be moved to the top of the rows, wherever it stood in
    // the list.
    QVERIFY(plan.rows.first() == list.at(expected));
}

// The machine's own platform leads if it has packages; the rest follow a fixed order that does not
// depend on the package list.
void TestPackagePicker::tabsPutThisMachineFirst_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QStringList>("packages");
    QTest::addColumn<QStringList>("tabs");

    // There is no Windows tab here: a platform without packages gets none, not even the machine's
    // own.
    QTest::newRow("android and linux on windows")
        << "windows" << QStringList{"app_amd64.deb", "app.apk"} << QStringList{"安卓", "Linux"};
    // The deb and the rpm share the Linux tab, so four packages give three tabs.
    QTest::newRow("three desktops on windows")
        << "windows" << QStringList{"app.deb", "app-x64.exe", "app.dmg", "app.rpm"}
        << QStringList{"Windows", "macOS", "Linux"};
    QTest::newRow("three desktops on linux") << "linux" << QStringList{"app-x64.exe", "app.dmg", "app.deb"}
                                             << QStringList{"Linux", "Windows", "macOS"};
    QTest::newRow("other and web last")
        << "windows" << QStringList{"data.bin", "app-web.zip", "addon.crx", "app.ipa"}
        << QStringList{"iOS", "网页版", "浏览器扩展", "其他文件"};
}

void TestPackagePicker::tabsPutThisMachineFirst() {
    QFETCH(QString, device);
    QFETCH(QStringList, packages);
    QFETCH(QStringList, tabs);
    const PackagePickerPlan plan =
        planPackagePicker(pkgs(packages), std::nullopt, false, platformArg(device), A::x64);
    QCOMPARE(labels(plan.tabs), tabs);
    // With no tab chosen by the caller, the first one is selected.
    QVERIFY(plan.selected);
    QCOMPARE(packagePlatformLabel(*plan.selected), tabs.first());
}

void TestPackagePicker::chosenTabAndRowOrder() {
    const QList<DownloadPackage> list =
        pkgs({"app-win-x64.zip", "app.dmg", "app-universal-setup.exe", "app-x64-setup.exe", "app-arm64.exe"});

    PackagePickerPlan plan = planPackagePicker(list, P::macos, false, P::windows, A::x64);
    QCOMPARE(plan.selected, std::optional<P>(P::macos));
    QCOMPARE(plan.rows.size(), 1);
    // The list does hold a fitting Windows installer, but the open tab is macOS, and nothing is
    // recommended outside the tab on view.
    QVERIFY(!plan.recommended);

    // A chosen tab that is not present falls back to the first tab.
    plan = planPackagePicker(list, P::android, false, P::windows, A::x64);
    QCOMPARE(plan.selected, std::optional<P>(P::windows));
    QCOMPARE(plan.rows.size(), 4);
    // The recommended package, index 3, moves to the front. The other Windows packages keep their
    // list order 0, 2, 4, so the zip stays ahead of the universal installer and the dmg at index 1
    // is missing.
    QVERIFY(plan.rows.at(0) == list.at(3));
    QVERIFY(plan.rows.at(1) == list.at(0));
    QVERIFY(plan.rows.at(2) == list.at(2));
    QVERIFY(plan.rows.at(3) == list.at(4));
}

// The caller asks for the Windows tab, but without packages there is no tab to select, so the
// selection is empty and not Windows.
void TestPackagePicker::noPackages() {
    const PackagePickerPlan plan = planPackagePicker({}, P::windows, false, P::windows, A::x64);
    QVERIFY(plan.tabs.isEmpty());
    QVERIFY(!plan.selected);
    QVERIFY(!plan.recommended);
    QVERIFY(plan.rows.isEmpty());
}

void TestPackagePicker::initTestCase() {
    bvtest::initTestEnvironment();
    // Set once for the whole run and not put back, so the widget tests below share this scale.
    timescale::set(0.02);
}

void TestPackagePicker::rowsButtonsAndChips() {
    // The universal installer is listed first and has its size as text, the x64 one has it as a
    // number. This covers both the reordering and the two ways a size can arrive.
    auto a = pickerArgs({R"({"name":"App-universal-Setup.exe","size":"1048577"})",
                         R"({"name":"App-x64-Setup.exe","size":2048})", "app-portable-win-x64.zip", "app.dmg",
                         R"(link:{"url":"https://apps.microsoft.com/detail/x","label":"Windows"})"});
    a.version = QStringLiteral("v1.2.0");
    DownloadPackagePicker picker(a);
    QCOMPARE(picker.findChild<ElidedLabel*>(QStringLiteral("pickerTitle"))->text(),
             QStringLiteral("官方下载"));
    QCOMPARE(picker.findChild<ElidedLabel*>(QStringLiteral("versionLine"))->text(), QStringLiteral("v1.2.0"));
    QCOMPARE(tabTexts(&picker), QStringList({"Windows*", "macOS"}));

    const auto r = rows(&picker);
    QCOMPARE(r.size(), 4);
    // The x64 installer is recommended and jumps ahead; the other three follow in list order. The
    // dmg is on the other tab.
    QCOMPARE(mainText(r[0]), QStringLiteral("App-x64-Setup.exe"));
    QCOMPARE(mainText(r[1]), QStringLiteral("App-universal-Setup.exe"));
    QCOMPARE(mainText(r[2]), QStringLiteral("app-portable-win-x64.zip"));
    QCOMPARE(mainText(r[3]), QStringLiteral("Windows 官方入口"));
    QCOMPARE(r[0]->objectName(), QStringLiteral("recommendedRow"));
    QVERIFY(r[0]->findChild<ElidedLabel*>(QStringLiteral("fitsLabel")));
    // The label for the fitting package must appear on one row alone.
    for (int i = 1; i < 4; ++i) QVERIFY(!r[i]->findChild<ElidedLabel*>(QStringLiteral("fitsLabel")));
    QCOMPARE(buttonText(r[0]), QStringLiteral("下载"));
    // An official entry leads to a page, so its button says open where a file says download.
    QCOMPARE(buttonText(r[3]), QStringLiteral("打开"));

    QCOMPARE(chipTexts(r[0]), QStringList({"Windows 安装版", "64 位（x64）", "EXE"}));
    QCOMPARE(sizeText(r[0]), fmt::sizeFmt(2048.0));
    QCOMPARE(chipTexts(r[1]), QStringList({"Windows 安装版", "通用版", "EXE"}));
    QCOMPARE(sizeText(r[1]), fmt::sizeFmt(1048577.0));
    QCOMPARE(chipTexts(r[2]), QStringList({"Windows 免安装版", "64 位（x64）", "ZIP"}));
    // An official entry has no title chip, no arch, no suffix: no chip line at all.
    QVERIFY(!r[3]->findChild<QWidget*>(QStringLiteral("packageChips")));
    // No official address was given in the arguments, so the bar for it must not be there at all.
    QVERIFY(!picker.findChild<QWidget*>(QStringLiteral("officialBar")));
}

// With accelerated set, a file's button leads to choosing a line. An official entry cannot go
// through a line and keeps its open button.
void TestPackagePicker::acceleratedRowsChooseLines() {
    auto a = pickerArgs({"app-x64-setup.exe", R"(link:{"url":"https://apps.apple.com/app/id1"})"});
    a.accelerated = true;
    DownloadPackagePicker picker(a);
    QCOMPARE(buttonText(rows(&picker)[0]), QStringLiteral("选线路"));
    // The link sits on the iOS tab, which is not open at the start on a Windows machine. The rows
    // are read again after the switch.
    picker.selectPlatform(P::ios);
    QCOMPARE(buttonText(rows(&picker)[0]), QStringLiteral("打开"));
    QCOMPARE(mainText(rows(&picker)[0]), QStringLiteral("iPhone / iPad 官方入口"));
}

// The x64 installer would normally move to the top and be marked. For a pre-release the rows stay
// in list order, the universal one first, and the version line gets a note added.
void TestPackagePicker::preReleaseHighlightsNothing() {
    auto a = pickerArgs({"app-universal-setup.exe", "app-x64-setup.exe"});
    a.isPreRelease = true;
    a.version = QStringLiteral("v2.0.0-beta");
    DownloadPackagePicker picker(a);
    QCOMPARE(picker.findChild<ElidedLabel*>(QStringLiteral("versionLine"))->text(),
             QStringLiteral("v2.0.0-beta · 测试版"));
    QVERIFY(!picker.findChild<ElidedLabel*>(QStringLiteral("fitsLabel")));
    QVERIFY(!picker.findChild<QWidget*>(QStringLiteral("recommendedRow")));
    QCOMPARE(mainText(rows(&picker)[0]), QStringLiteral("app-universal-setup.exe"));
}

// The name keeps its spelling as given. The file type is the only chip, since platform kind and
// architecture are unknown.
void TestPackagePicker::otherPackageShowsItsFileName() {
    DownloadPackagePicker picker(pickerArgs({"Data.BIN"}));
    QCOMPARE(tabTexts(&picker), QStringList({"其他文件*"}));
    const auto r = rows(&picker);
    QCOMPARE(mainText(r[0]), QStringLiteral("Data.BIN"));
    QCOMPARE(chipTexts(r[0]), QStringList({"BIN"}));
}

// A size is shown for a positive whole number, given as a number or as text. Both shown rows use
// 12345678, the value that the test formats for comparison.
void TestPackagePicker::sizes_data() {
    QTest::addColumn<QString>("asset");
    QTest::addColumn<bool>("shown");
    QTest::newRow("number") << R"({"name":"a-x64.exe","size":12345678})" << true;
    QTest::newRow("whole-number text") << R"({"name":"a-x64.exe","size":"12345678"})" << true;
    QTest::newRow("fraction text") << R"({"name":"a-x64.exe","size":"12.5"})" << false;
    QTest::newRow("zero") << R"({"name":"a-x64.exe","size":0})" << false;
    QTest::newRow("absent") << R"({"name":"a-x64.exe"})" << false;
}

void TestPackagePicker::sizes() {
    QFETCH(QString, asset);
    QFETCH(bool, shown);
    DownloadPackagePicker picker(pickerArgs({asset}));
    QCOMPARE(sizeText(rows(&picker)[0]), shown ? fmt::sizeFmt(12345678.0) : QString());
}

void TestPackagePicker::switchingTabsStartsAtTheTop() {
    QStringList names;
    // Thirty rows are more than a window 500 high can show, so the list has to scroll. The dmg
    // adds the second tab to switch to.
    for (int i = 0; i < 30; ++i) names << QStringLiteral("app-%1-win-x64.zip").arg(i);
    names << "app.dmg";
    Pane pane({600, 500});
    auto* picker = new DownloadPackagePicker(pickerArgs(names), pane.root);
    picker->setGeometry(0, 0, 600, 500);
    picker->show();
    QScrollBar* bar = picker->list()->verticalScrollBar();
    // The scroll range stays 0 until the layout has run. Without this wait setValue() would be
    // held at 0 and the last check would pass without anything having been scrolled.
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());

    const auto chips = tabChips(picker);
    QCOMPARE(chips.size(), 2);
    QTRY_VERIFY(chips[1]->isVisible());
    click(chips[1]);
    QCOMPARE(tabTexts(picker), QStringList({"Windows", "macOS*"}));
    // The chips are looked up again instead of reusing the list from before the click, so the
    // check is about the tab bar as it stands after the switch.
    QTRY_VERIFY(tabChips(picker)[1]->isVisible());
    // The tab strip must keep a usable height after the switch and not collapse.
    QVERIFY(picker->findChild<QScrollArea*>(QStringLiteral("platformTabs"))->height() > 20);
    QCOMPARE(rows(picker).size(), 1);
    picker->selectPlatform(P::windows);
    QCOMPARE(rows(picker).size(), 30);
    // Going back to the long tab must start at the top and not at the old position at the end.
    QCOMPARE(picker->list()->verticalScrollBar()->value(), 0);
}

// Without packages the picker shows the caller's message and no tabs, while the official address
// and the version guide stay in reach. The address is shown without the blanks around it.
void TestPackagePicker::emptyListKeepsBarAndGuide() {
    auto a = pickerArgs({});
    a.officialUrl = QStringLiteral("  https://own.org  ");
    a.emptyMessage = QStringLiteral("没有找到可通过线路下载的安装包。");
    DownloadPackagePicker picker(a);
    QCOMPARE(picker.findChild<ElidedLabel*>(QStringLiteral("emptyMessage"))->text(), a.emptyMessage);
    QVERIFY(tabChips(&picker).isEmpty());
    QCOMPARE(picker.findChild<ElidedLabel*>(QStringLiteral("officialAddress"))->text(),
             QStringLiteral("https://own.org"));
    QVERIFY(picker.findChild<QWidget*>(QStringLiteral("versionGuide")));
}

void TestPackagePicker::officialBarCopies() {
    Pane pane;
    auto a = pickerArgs({"app-x64-setup.exe"});
    a.officialUrl = QStringLiteral(" https://own.org/zh ");
    auto* picker = new DownloadPackagePicker(a, pane.root);
    picker->show();
    // Emptied first, so that text left by an earlier test cannot make the comparison below
    // succeed.
    QGuiApplication::clipboard()->clear();
    click(picker->findChild<QWidget*>(QStringLiteral("officialCopy")));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://own.org/zh"));
    QCOMPARE(feedbackText(), QStringLiteral("官网地址已复制"));
}

// Addresses with a web scheme go to the system. Anything else, a bare domain included, is copied
// without asking, even though the system would have opened it. A web address that the system
// refuses is both asked for and copied.
void TestPackagePicker::officialBarOpens_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("systemOpens");
    QTest::addColumn<bool>("asked");   // the address went to the system
    QTest::addColumn<bool>("copied");  // it was copied with the failure card instead
    QTest::newRow("web address") << "https://own.org/zh" << true << true << false;
    QTest::newRow("system refuses") << "https://own.org/zh" << false << true << true;
    QTest::newRow("mail address") << "mailto:me@own.org" << true << false << true;
    QTest::newRow("script") << "javascript:alert(1)" << true << false << true;
    QTest::newRow("bare domain") << "own.org" << true << false << true;
}

void TestPackagePicker::officialBarOpens() {
    QFETCH(QString, url);
    QFETCH(bool, systemOpens);
    QFETCH(bool, asked);
    QFETCH(bool, copied);
    // Takes the place of the system's link opener: it keeps the addresses it was asked to open and
    // answers with the value of succeed.
    bvtest::FakeUrlLauncher launcher;
    launcher.succeed = systemOpens;
    Pane pane;
    auto a = pickerArgs({});
    a.officialUrl = url;
    auto* picker = new DownloadPackagePicker(a, pane.root);
    picker->show();
    // A known text shows whether the clipboard was left alone: it must still be there when the
    // address was opened.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    click(picker->findChild<QWidget*>(QStringLiteral("officialOpen")));
    QCOMPARE(launcher.urls, asked ? QList<QUrl>{QUrl(url)} : QList<QUrl>{});
    QCOMPARE(QGuiApplication::clipboard()->text(), copied ? url : QStringLiteral("before"));
    // Compares two truth values, so the failure card has to appear when the address was copied and
    // must be absent when it was not.
    QCOMPARE(feedbackText() == QStringLiteral("打不开这个链接，已帮你复制"), copied);
    // The picker stays where it was.
    QCOMPARE(pane.nav->depth(), 1);
}

void TestPackagePicker::sheetAnswersTheChoice() {
    Pane pane;
    const QList<DownloadPackage> list = pkgs({"app.dmg", "app-x64-setup.exe"});
    DownloadPackagesOptions options;
    options.version = QStringLiteral("v1");
    // The task is kept and not waited for yet: it finishes when the user answers, and the click
    // that does so comes further down.
    auto task = showDownloadPackages(pane.root, list, false, QStringLiteral("官方下载"), options);
    DownloadPackagePicker* picker = nullptr;
    // The assignment is inside the check on purpose: the search is repeated until the sheet has
    // been built and the picker exists.
    QTRY_VERIFY((picker = pane.nav->findChild<DownloadPackagePicker*>()));
    const auto r = rows(picker);
    QCOMPARE(r.size(), 1);
    click(r[0]->findChild<PillBtn*>(QStringLiteral("packageButton")));
    // Keeps the event loop running until the choice has arrived, so the wait below returns at
    // once.
    QTRY_VERIFY(task.isReady());
    const std::optional<DownloadPackage> chosen = QCoro::waitFor(task);
    QVERIFY(chosen);
    QVERIFY(*chosen == list[1]);
    // The sheet has to leave the navigator after the answer, which brings the depth back to the
    // first page.
    QTRY_COMPARE(pane.nav->depth(), 1);
}

// Closing the picker still finishes the task, but with no package. A caller that waits for it is
// not left hanging and has to check for the empty answer.
void TestPackagePicker::closeButtonAnswersNothing() {
    Pane pane;
    DownloadPackagesOptions options;
    options.accelerated = true;
    auto task = showDownloadPackages(pane.root, pkgs({"app-x64-setup.exe"}), false,
                                     QStringLiteral("加速线路"), options);
    DownloadPackagePicker* picker = nullptr;
    QTRY_VERIFY((picker = pane.nav->findChild<DownloadPackagePicker*>()));
    auto* close = picker->findChild<QWidget*>(QStringLiteral("pickerClose"));
    QCOMPARE(close->toolTip(), QStringLiteral("关闭"));
    click(close);
    QTRY_VERIFY(task.isReady());
    QVERIFY(!QCoro::waitFor(task));
}

void TestPackagePicker::guideOpensAboveThePicker() {
    Pane pane;
    auto task = showDownloadPackages(pane.root, {}, false, QStringLiteral("官方下载"));
    DownloadPackagePicker* picker = nullptr;
    QTRY_VERIFY((picker = pane.nav->findChild<DownloadPackagePicker*>()));
    // Taken with the picker already open, so the guide has to add exactly one page on top of it.
    const int depth = pane.nav->depth();
    click(picker->findChild<QWidget*>(QStringLiteral("versionGuide")));
    QTRY_COMPARE(pane.nav->depth(), depth + 1);
    // The guide is now the top page while the picker's sheet is still underneath, so it was
    // covered and not replaced.
    QVERIFY(pane.nav->top() != sheetOf(picker));
    QVERIFY(pane.nav->contains(sheetOf(picker)));
    pane.nav->pop();
    // Waits until the guide is gone, so that the picker's sheet is on top again before it is
    // closed.
    QTRY_COMPARE(pane.nav->depth(), depth);
    closeSheet(picker);
    QTRY_VERIFY(task.isReady());
    // Closing the sheet from code gives the same empty answer as the close button, and the visit
    // to the guide has not changed that.
    QVERIFY(!QCoro::waitFor(task));
}

QTEST_MAIN(TestPackagePicker)
#include "test_package_picker.moc"
