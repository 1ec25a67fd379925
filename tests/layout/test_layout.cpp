// Include direction of app/: core, platform <- ui <- features <- shell <- main, and
// widget-free logic files. Which files are logic is read from the folders' CMakeLists.txt,
// so the check follows the build as files are added.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>

namespace {

enum class Kind { Logic, Widget };

// A folder found neither here nor in kLayers counts as lying outside app/, and includes of it are
// not checked. A new folder under app/ therefore has to be entered in one of the two lists.
const QStringList kFeatures = {"account", "about",     "mascot",    "catalog",
                               "detail",  "downloads", "community", "admin"};
const QStringList kLayers = {"core", "platform", "ui", "shell", "main"};

// Widget parts that other features may use; every other screen is reached through ui/routes.h.
const QSet<QString> kSharedParts = {
    "mascot/mascot.h",          "catalog/cards.h",          "catalog/app_icon.h",
    "catalog/repo_card.h",      "catalog/repo_sheet.h",     "account/auth.h",
    "community/app_comments.h", "community/article_card.h", "downloads/package_picker.h",
    "downloads/disk_glyph.h"};

struct Source {
    QString path;  // relative to app/
    QString content;
};

struct Build {
    // Keyed by the path relative to app/, such as "catalog/cards.h".
    QHash<QString, Kind> listed;  // sources named in target_sources(...)
    QSet<QString> widgetHeaders;  // <...> names from QtWidgets

    // The build's own listing wins. An unlisted path falls back on its folder: "core/x.cpp" is
    // logic, while "downloads/package_picker.h" counts as a widget file. The strict default for
    // feature folders means that a logic header must be listed before other logic files may
    // include it.
    Kind kind(const QString& path) const {
        if (listed.contains(path)) return listed.value(path);
        const QString f = path.section('/', 0, 0);
        return f == "core" || f == "platform" ? Kind::Logic : Kind::Widget;
    }
};

// main.cpp sits on top, in a layer of its own.
QString folderOf(const QString& path) {
    // A path without a slash sits directly in app/, so "main.cpp" gives "main".
    return path.contains('/') ? path.section('/', 0, 0) : "main";
}
bool isFeature(const QString& folder) {
    return kFeatures.contains(folder);
}

// A file that cannot be opened reads as empty, the same as one with no content. Callers that
// depend on finding something must check for that themselves, as realTree() does.
QString readText(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The sources of one folder's CMakeLists.txt, by target.
void addTargetSources(Build& build, const QString& folder, QString cmake) {
    // Comments have to go before blocks are matched, because a closing bracket inside one would
    // end the block early and lose the sources after it.
    static const QRegularExpression comment("#[^\n]*");
    // Captures the target name and then everything up to the first closing bracket, across line
    // breaks.
    static const QRegularExpression block("target_sources\\s*\\(\\s*(\\w+)([^)]*)\\)");
    static const QSet<QString> logicTargets = {"bv_logic", "bv_platform"};
    static const QSet<QString> widgetTargets = {"bv_ui", "bv_features", "bv_shell", "bv_platform_widgets"};
    cmake.remove(comment);
    for (auto it = block.globalMatch(cmake); it.hasNext();) {
        const auto m = it.next();
        const QString target = m.captured(1);
        // Sources of targets outside these two sets stay unlisted and get their kind from the
        // folder.
        if (!logicTargets.contains(target) && !widgetTargets.contains(target)) continue;
        const Kind kind = logicTargets.contains(target) ? Kind::Logic : Kind::Widget;
        // What remains besides the visibility keywords is taken as a file name and prefixed with
        // its folder: "cards.h" in catalog becomes "catalog/cards.h". A file named under two
        // targets keeps the kind of the later block.
        for (const QString& word : m.captured(2).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
            if (word != "PRIVATE" && word != "PUBLIC" && word != "INTERFACE")
                build.listed.insert(folder + '/' + word, kind);
    }
}

// Every public name of QtWidgets, with the lower-case headers the names forward to.
QSet<QString> widgetHeaders() {
    QSet<QString> names;
    // Tried in order: the header folder of the Qt in use, then a common system location. The first
    // one that yields names is used alone.
    const QStringList dirs = {QLibraryInfo::path(QLibraryInfo::HeadersPath) + "/QtWidgets",
                              "/usr/include/x86_64-linux-gnu/qt6/QtWidgets"};
    static const QRegularExpression forward("#include\\s+\"(q\\w+\\.h)\"");
    for (const QString& dir : dirs) {
        const QStringList entries = QDir(dir).entryList({"Q*"}, QDir::Files);
        for (const QString& name : entries) {
            names.insert(name);
            // The file QWidget merely includes "qwidget.h", so both spellings are collected and a
            // logic file cannot get round the rule by using the lower-case one.
            const auto m = forward.match(readText(dir + '/' + name));
            if (m.hasMatch()) names.insert(m.captured(1));
        }
        if (!names.isEmpty()) return names;
    }
    // Used when neither folder has headers, so that the rule still covers the common classes on
    // such a machine. The names checked by widgetHeaderList() must be in here too.
    const QString fixed =
        "QtWidgets QWidget QLabel QPushButton QAbstractButton QLayout QBoxLayout QVBoxLayout QHBoxLayout "
        "QGridLayout QStackedLayout QStackedWidget QApplication QScrollArea QScrollBar QLineEdit QTextEdit "
        "QTextBrowser QMenu QFrame QStyle QStyleOption QStylePainter QGraphicsView QGraphicsScene "
        "QGraphicsEffect QGraphicsOpacityEffect QDialog QFileDialog QMainWindow QSystemTrayIcon QToolTip "
        "QSizePolicy QCheckBox QComboBox";
    const QStringList list = fixed.split(' ');
    return {list.begin(), list.end()};
}

// One message "file:line: #include ...: why [rule]" per broken rule.
QStringList checkLayout(const QList<Source>& files, const Build& build) {
    // Captures the opening mark and the name. The match starts at the line's beginning and allows
    // blanks around the #, so an include behind // is not counted.
    static const QRegularExpression include("^\\s*#\\s*include\\s*([<\"])([^>\"]+)[>\"]");
    // Paths of the files being checked. Together with the build's listing they tell whether a bare
    // include name is one of ours.
    QSet<QString> known;
    for (const Source& s : files) known.insert(s.path);

    QStringList failures;
    for (const Source& s : files) {
        const QString from = folderOf(s.path);
        const bool logic = build.kind(s.path) == Kind::Logic;
        const QStringList lines = s.content.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            const auto m = include.match(lines[i]);
            if (!m.hasMatch()) continue;
            const QString name = m.captured(2);
            const bool angled = m.captured(1) == "<";
            // The rule name closes the message in square brackets, and the position opens it with
            // lines counted from 1. rules() looks for exactly these two ends, so keep the format
            // in step with it.
            const auto fail = [&](const QString& why, const char* rule) {
                const QString shown = angled ? '<' + name + '>' : '"' + name + '"';
                failures << QStringLiteral("%1:%2: #include %3: %4 [%5]")
                                .arg(s.path, QString::number(i + 1), shown, why, QString::fromLatin1(rule));
            };
            if (angled) {
                // Cuts the ten characters of the module prefix, so <QtWidgets/QLabel> is looked up
                // as QLabel.
                const QString header = name.startsWith("QtWidgets/") ? name.mid(10) : name;
                if (logic && build.widgetHeaders.contains(header))
                    fail("a logic file uses no widget header", "logic");
                // Angled includes are done here: the folder rules below apply to quoted names.
                continue;
            }

            QString target = name;
            if (!target.contains('/')) {  // same-folder include, when it names one of ours
                const QString local = s.path.section('/', 0, 0) + '/' + name;
                // A bare name counts when the file's own folder has it: "cards.h" seen from
                // catalog/cards_logic.cpp becomes "catalog/cards.h". Others, such as "x.moc", are
                // passed over, as are bare names in a file directly under app/.
                if (!s.path.contains('/') || (!known.contains(local) && !build.listed.contains(local)))
                    continue;
                target = local;
            }
            const QString to = folderOf(target);
            if (!isFeature(to) && !kLayers.contains(to)) continue;  // not in app/
            // The layers above ui/, which neither core/ nor ui/ may reach up to.
            const bool upper = isFeature(to) || to == "shell" || to == "main";
            const bool widget = build.kind(target) == Kind::Widget;

            if ((from == "core" || from == "ui") && upper)
                fail(from + "/ never includes a feature, shell/ or main", "direction");
            // platform/ is split by kind: url_launcher.h is logic and open to core/, while
            // window_manager.h is a widget file and closed to it.
            if (from == "core" && (to == "ui" || (to == "platform" && widget)))
                fail("core/ never includes ui/ or platform widgets", "direction");
            if (from == "platform" && to != "platform")
                fail("platform/ includes only platform/", "direction");
            if (isFeature(from) && (to == "shell" || to == "main"))
                fail("a feature never includes shell/ or main", "direction");
            // Applies besides the direction rules, so one include can give two messages:
            // core/x.cpp with "ui/style.h" breaks both. It has no exception for the same folder or
            // for shared parts.
            if (logic && widget) fail("a logic file includes no widget file", "logic");
            // Another feature's logic files are free to use, and so are the widget files in
            // kSharedParts. Any other widget file of a different feature fails: catalog/a.cpp may
            // include "mascot/cat_talk.h" but not "detail/detail.h".
            if (isFeature(from) && isFeature(to) && from != to && widget && !kSharedParts.contains(target))
                fail("another feature's screen opens through ui/routes.h", "cross-feature");
        }
    }
    return failures;
}

}  // namespace

class TestLayout : public QObject {
    Q_OBJECT

    const QString _app = QStringLiteral(BV_SOURCE_DIR "/app");
    // A small made-up build that the rule rows are judged against, so they do not change with the
    // real folders. realTree() borrows nothing from it but the list of Qt headers.
    Build _fixture;

private Q_SLOTS:
    void initTestCase() {
        _fixture.widgetHeaders = widgetHeaders();
        addTargetSources(_fixture, "catalog",
                         "target_sources(bv_logic PRIVATE cards_logic.cpp cards_logic.h)\n"
                         "target_sources(bv_features PRIVATE cards.h home.h)");
        // The bracket inside the comment is deliberate test input. If comments were not stripped
        // first, the block would end at "(mostly)", cat_talk.h would go unlisted and be taken for
        // a widget file, and the rows that treat it as logic would fail.
        addTargetSources(_fixture, "mascot",
                         "target_sources(bv_logic PRIVATE # widget-free (mostly)\n"
                         "  cat_talk.h)\n"
                         "target_sources(bv_features PRIVATE mascot.h)");
        // One folder with both kinds, needed for the rows where core/ may use one platform header
        // but not the other.
        addTargetSources(_fixture, "platform",
                         "target_sources(bv_platform PRIVATE url_launcher.h)\n"
                         "target_sources(bv_platform_widgets PRIVATE window_manager.h)");
    }

    void widgetHeaderList() {
        QVERIFY(_fixture.widgetHeaders.contains("QWidget"));
        QVERIFY(_fixture.widgetHeaders.contains("QVBoxLayout"));
        QVERIFY(!_fixture.widgetHeaders.contains("QAction"));  // QtGui since Qt 6
        QVERIFY(!_fixture.widgetHeaders.contains("QPainter"));
    }

    // Each row is one file with its include lines. where holds the path and line of the expected
    // message, and rule the name in its brackets.
    void rules_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("where");  // "" = passes
        QTest::addColumn<QString>("rule");

        const auto row = [](const char* name, const char* path, const char* content, const char* where,
                            const char* rule) { QTest::newRow(name) << path << content << where << rule; };
        row("ui uses a feature", "ui/x.cpp", "#include \"catalog/cards.h\"", "ui/x.cpp:1", "direction");
        row("ui uses shell", "ui/x.h", "#pragma once\n#include \"shell/shell.h\"", "ui/x.h:2", "direction");
        row("ui uses core", "ui/overlays.cpp", "#include \"core/api.h\"", "", "");
        row("core uses ui", "core/x.cpp", "#include \"ui/style.h\"", "core/x.cpp:1", "direction");
        row("core uses window manager", "core/x.cpp", "#include \"platform/window_manager.h\"",
            "core/x.cpp:1", "direction");
        row("core uses url launcher", "core/x.cpp", "#include \"platform/url_launcher.h\"", "", "");
        row("platform uses core", "platform/x.cpp", "#include \"core/json.h\"", "platform/x.cpp:1",
            "direction");
        row("feature uses shell", "catalog/a.cpp", "#include \"shell/shell.h\"", "catalog/a.cpp:1",
            "direction");
        row("another feature's screen", "catalog/a.cpp",
            "#include \"core/json.h\"\n#include \"detail/detail.h\"", "catalog/a.cpp:2", "cross-feature");
        row("another feature's logic", "catalog/a.cpp", "#include \"mascot/cat_talk.h\"", "", "");
        row("shared widget part", "detail/a.cpp",
            "#include \"catalog/cards.h\"\n#include \"mascot/mascot.h\"", "", "");
        row("own feature's screen", "catalog/a.cpp", "#include \"catalog/home.h\"", "", "");
        // The odd spacing around the second # is there to show that such an include is still
        // found.
        row("logic uses QWidget", "catalog/cards_logic.cpp", "#include <QString>\n  #  include <QWidget>",
            "catalog/cards_logic.cpp:2", "logic");
        row("logic uses QtWidgets/QLabel", "mascot/cat_talk.h", "#include <QtWidgets/QLabel>",
            "mascot/cat_talk.h:1", "logic");
        row("logic uses QAction", "mascot/cat_talk.h", "#include <QAction>\n#include <QPainter>", "", "");
        // core/x.cpp is not listed in the fixture, so it is logic through the fallback on its
        // folder.
        row("core uses QApplication", "core/x.cpp", "#include <QApplication>", "core/x.cpp:1", "logic");
        row("logic uses own screen", "mascot/cat_talk.h", "#include \"mascot/mascot.h\"",
            "mascot/cat_talk.h:1", "logic");
        // Being a shared part lifts the cross-feature rule alone; a logic file still may not
        // include it.
        row("logic uses shared part", "catalog/cards_logic.h", "#include \"downloads/package_picker.h\"",
            "catalog/cards_logic.h:1", "logic");
        row("logic uses same-folder screen", "catalog/cards_logic.cpp", "#include \"cards.h\"",
            "catalog/cards_logic.cpp:1", "logic");
        row("screen uses QWidget", "catalog/a.cpp", "#include <QWidget>", "", "");
        row("shell uses anything", "shell/x.cpp",
            "#include \"detail/detail.h\"\n#include \"catalog/cards.h\"\n#include <QWidget>", "", "");
        // Neither name exists in the fixture's platform folder, so both are taken for headers from
        // elsewhere.
        row("outside headers", "platform/x.h", "#include \"bridge.h\"\n#include \"x.moc\"", "", "");
    }

    void rules() {
        QFETCH(QString, path);
        QFETCH(QString, content);
        QFETCH(QString, where);
        QFETCH(QString, rule);
        // The checked file is the single entry, so included files are judged by the fixture's
        // listing or by their folder.
        const QStringList failures = checkLayout({{path, content}}, _fixture);
        if (where.isEmpty()) {
            QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
            return;
        }
        const bool named = std::any_of(failures.begin(), failures.end(), [&](const QString& f) {
            return f.startsWith(where + ": ") && f.endsWith('[' + rule + ']');
        });
        QVERIFY2(named, qPrintable(failures.join('\n')));
    }

    void realTree() {
        Build build;
        build.widgetHeaders = _fixture.widgetHeaders;
        QList<Source> files;
        for (QDirIterator it(_app, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString file = it.next();
            files.append({QDir(_app).relativeFilePath(file), readText(file)});
        }
        // The directory walk promises no order; sorting keeps the list of failures the same from
        // run to run.
        std::sort(files.begin(), files.end(),
                  [](const Source& a, const Source& b) { return a.path < b.path; });
        // Folders are read from disk, so a new one joins the check by itself. A folder without a
        // CMakeLists.txt adds nothing to the listing.
        for (const QString& folder : QDir(_app).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            addTargetSources(build, folder, readText(_app + '/' + folder + "/CMakeLists.txt"));

        // A parse that found nothing would pass everything.
        QVERIFY(files.size() > 50);
        // Each default is the opposite of the expected kind, so a file missing from the listing
        // fails here just as a wrongly sorted one does.
        QCOMPARE(build.listed.value("core/fmt.cpp", Kind::Widget), Kind::Logic);
        QCOMPARE(build.listed.value("ui/ui.cpp", Kind::Logic), Kind::Widget);
        QCOMPARE(build.listed.value("platform/window_manager.h", Kind::Logic), Kind::Widget);

        const QStringList failures = checkLayout(files, build);
        QVERIFY2(failures.isEmpty(), qPrintable('\n' + failures.join('\n')));
    }

    // Qt's painting waits on the shared thread pool, so the program's own work names its pool
    // (workers::pool()).
    void backgroundWorkOnItsOwnPool() {
        // Finds a run( whose first argument does not begin with &, that is, one not given the
        // address of a pool, and any use of the global pool.
        static const QRegularExpression shared(
            "QtConcurrent::run\\((?!\\s*&)|QThreadPool::globalInstance\\(\\)");
        // Tries the pattern on one bad and one good call first, as a pattern that matches nothing
        // would let the whole tree pass.
        QVERIFY(shared.match("QtConcurrent::run(decode, bytes)").hasMatch());
        QVERIFY(!shared.match("QtConcurrent::run(&workers::pool(), decode, bytes)").hasMatch());
        QStringList found;
        int runs = 0;
        for (QDirIterator it(_app, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString file = it.next();
            // Lines are searched one at a time, so the pool must stand on the same line as the
            // opening bracket; a call broken right after it is reported.
            const QStringList lines = readText(file).split('\n');
            for (int i = 0; i < lines.size(); ++i) {
                runs += int(lines[i].count(QStringLiteral("QtConcurrent::run(")));
                if (shared.match(lines[i]).hasMatch())
                    found << QDir(_app).relativeFilePath(file) + ':' + QString::number(i + 1);
            }
        }
        // Proves that the walk really read sources containing such calls, so an empty list of
        // findings means something.
        QVERIFY(runs > 3);
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }
};

// The checks read text files and open no window, so a core application is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestLayout)
#include "test_layout.moc"
