/*
 * Checks planPackagePicker, which turns a package list, an optional chosen tab, a pre-release flag
 * and the device's platform and architecture into tabs, a selected tab, ordered rows and an
 * optional recommendation. The data rows describe packages as strings, and pkg() sends them
 * through the real classification, so a result depends on the file name rules as well as on the
 * picker. Expected packages are given as indexes into the input list, and expected tabs as their
 * labels.
 */
#include "core/download_packages.h"

#include <QJsonDocument>
#include <QTest>

namespace {

using P = PackagePlatform;
using A = PackageArch;

// "name.ext" for a release file, "{…}" for a link record.
DownloadPackage pkg(const QString& spec) {
    // A leading brace selects the link parser; other strings become the "name" of a release asset.
    std::optional<DownloadPackage> p;
    if (spec.startsWith(QLatin1Char('{')))
        p = DownloadPackage::fromLink(QJsonDocument::fromJson(spec.toUtf8()).object(), false);
    else
        p = DownloadPackage::fromAsset(QJsonObject{{"name", spec}});
    // An unrecognised name stops the whole run here, before the empty optional could be
    // dereferenced.
    if (!p) qFatal("unclassified test package");
    return *p;
}

// Keeps the order of the specs, which the expected indexes rely on.
QList<DownloadPackage> pkgs(const QStringList& specs) {
    QList<DownloadPackage> out;
    for (const QString& s : specs) out << pkg(s);
    return out;
}

// Other strings, such as the "-" in the data rows, give nullopt, meaning the architecture is
// unknown.
std::optional<A> archArg(const QString& s) {
    if (s == QLatin1String("x64")) return A::x64;
    if (s == QLatin1String("x86")) return A::x86;
    if (s == QLatin1String("arm64")) return A::arm64;
    if (s == QLatin1String("arm")) return A::arm;
    return std::nullopt;
}

// Unlisted names become windows, so a new device name has to be added here before a data row uses
// it.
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
};

void TestPackagePicker::recommendation_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("arch");
    QTest::addColumn<QStringList>("packages");
    QTest::addColumn<bool>("preRelease");
    QTest::addColumn<int>("expected");  // index into packages, -1 for none

    // Starts with a brace, so pkg() reads it as a link record instead of a file name.
    const QString officialWin = R"({"url":"https://apps.microsoft.com/detail/x","label":"Windows"})";
    QTest::newRow("win x64: own arch beats universal")
        << "windows"
        << "x64" << QStringList{"app-universal-setup.exe", "app-x64-setup.exe"} << false << 1;
    QTest::newRow("win x64: universal when no own arch")
        << "windows"
        << "x64" << QStringList{"app-universal-setup.exe", "app-arm64-setup.exe"} << false << 0;
    // An x86 installer is not recommended on x64, even when nothing else is there.
    QTest::newRow("win x64: x86 only") << "windows"
                                       << "x64" << QStringList{"app-x86-setup.exe"} << false << -1;
    // The architecture matches in both names, but neither a portable program nor an archive is
    // recommended.
    QTest::newRow("win x64: portable and zip")
        << "windows"
        << "x64" << QStringList{"app-portable-x64.exe", "app-win-x64.zip"} << false << -1;
    // A name without an architecture does not count as universal, so nothing is recommended.
    QTest::newRow("win x64: installer without arch") << "windows"
                                                     << "x64" << QStringList{"app-setup.exe"} << false << -1;
    // The link comes first in the list, yet the x64 installer at index 1 is recommended.
    QTest::newRow("win x64: official entry")
        << "windows"
        << "x64" << QStringList{officialWin, "app-x64-setup.msi"} << false << 1;
    // The same package would be recommended for a stable release; the pre-release flag alone
    // suppresses it.
    QTest::newRow("win x64: prerelease") << "windows"
                                         << "x64" << QStringList{"app-x64-setup.exe"} << true << -1;
    QTest::newRow("win arm64") << "windows"
                               << "arm64" << QStringList{"app-x64-setup.exe", "app-arm64-setup.exe"} << false
                               << 1;
    // "win32" in a file name stands for x86 here, so index 1 matches.
    QTest::newRow("win x86") << "windows"
                             << "x86" << QStringList{"app-x64.msi", "app-win32.msi"} << false << 1;
    // With the device's architecture unknown, a universal installer is the one acceptable choice;
    // the next row shows that an x64 one is not guessed.
    QTest::newRow("win unknown arch: universal only")
        << "windows"
        << "-" << QStringList{"app-x64-setup.exe", "app-universal-setup.exe"} << false << 1;
    QTest::newRow("win unknown arch: no universal") << "windows"
                                                    << "-" << QStringList{"app-x64-setup.exe"} << false << -1;
    // Both names mean x64, as x86_64 and amd64, so the package type decides and the deb wins.
    QTest::newRow("linux x64: deb, not AppImage")
        << "linux"
        << "x64" << QStringList{"app-x86_64.AppImage", "app_amd64.deb"} << false << 1;
    QTest::newRow("linux arm64") << "linux"
                                 << "arm64" << QStringList{"app_amd64.deb", "app_arm64.deb"} << false << 1;
    QTest::newRow("linux x64: archives only")
        << "linux"
        << "x64" << QStringList{"app-x86_64.AppImage", "app-linux-x64.tar.gz"} << false << -1;
    // The architecture matches but the platform does not, so a recommendation is not taken from
    // another system's packages.
    QTest::newRow("linux x64: windows packages only")
        << "linux"
        << "x64" << QStringList{"app-x64-setup.exe"} << false << -1;
    QTest::newRow("macos arm64: universal dmg") << "macos"
                                                << "arm64" << QStringList{"app-universal.dmg"} << false << 0;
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
    // No tab is chosen, so the plan has to select one itself.
    const PackagePickerPlan plan =
        planPackagePicker(list, std::nullopt, preRelease, platformArg(device), archArg(arch));
    if (expected < 0) {
        QVERIFY(!plan.recommended);
        return;
    }
    QVERIFY(plan.recommended);
    QVERIFY(*plan.recommended == list.at(expected));
    // The recommended package also leads the rows, whatever its place in the input: in the first
    // data row it moves from index 1 to row 0.
    QVERIFY(plan.rows.first() == list.at(expected));
}

void TestPackagePicker::tabsPutThisMachineFirst_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QStringList>("packages");
    QTest::addColumn<QStringList>("tabs");

    // There is no Windows package, so no tab exists for this machine and the first tab is Android.
    QTest::newRow("android and linux on windows")
        << "windows" << QStringList{"app_amd64.deb", "app.apk"} << QStringList{"安卓", "Linux"};
    // Four packages give three tabs, because the deb and the rpm share the Linux one.
    QTest::newRow("three desktops on windows")
        << "windows" << QStringList{"app.deb", "app-x64.exe", "app.dmg", "app.rpm"}
        << QStringList{"Windows", "macOS", "Linux"};
    // Linux moves to the front for this device, while Windows and macOS keep their relative order.
    QTest::newRow("three desktops on linux") << "linux" << QStringList{"app-x64.exe", "app.dmg", "app.deb"}
                                             << QStringList{"Linux", "Windows", "macOS"};
    // The ipa is last in the input but first among the tabs, so tab order does not follow package
    // order.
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
    // Must hold before the next line dereferences it; a failed QVERIFY returns from the test.
    QVERIFY(plan.selected);
    QCOMPARE(packagePlatformLabel(*plan.selected), tabs.first());
}

void TestPackagePicker::chosenTabAndRowOrder() {
    // The row checks below refer to these positions: 0 is the x64 zip, 2 the universal installer,
    // 3 the x64 installer and 4 the arm64 one.
    const QList<DownloadPackage> list =
        pkgs({"app-win-x64.zip", "app.dmg", "app-universal-setup.exe", "app-x64-setup.exe", "app-arm64.exe"});

    // A chosen tab wins over the device's platform. On Windows the macOS tab lists its single dmg
    // and recommends nothing.
    PackagePickerPlan plan = planPackagePicker(list, P::macos, false, P::windows, A::x64);
    QCOMPARE(plan.selected, std::optional<P>(P::macos));
    QCOMPARE(plan.rows.size(), 1);
    QVERIFY(!plan.recommended);

    // A chosen tab that is not present falls back to the first tab.
    plan = planPackagePicker(list, P::android, false, P::windows, A::x64);
    QCOMPARE(plan.selected, std::optional<P>(P::windows));
    QCOMPARE(plan.rows.size(), 4);
    // The device's own architecture comes first, with the installer before the zip, then
    // universal, then arm64: input positions 3, 0, 2, 4.
    QVERIFY(plan.rows.at(0) == list.at(3));
    QVERIFY(plan.rows.at(1) == list.at(0));
    QVERIFY(plan.rows.at(2) == list.at(2));
    QVERIFY(plan.rows.at(3) == list.at(4));
}

void TestPackagePicker::noPackages() {
    // Even with a tab chosen, an empty list has no first tab to fall back to, so selected stays
    // empty.
    const PackagePickerPlan plan = planPackagePicker({}, P::windows, false, P::windows, A::x64);
    QVERIFY(plan.tabs.isEmpty());
    QVERIFY(!plan.selected);
    QVERIFY(!plan.recommended);
    QVERIFY(plan.rows.isEmpty());
}

QTEST_MAIN(TestPackagePicker)
#include "test_package_picker.moc"
