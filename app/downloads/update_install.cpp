/*
 * Hands a downloaded update package to a separate process and then ends the running program so
 * that its files can be replaced. An .exe package is started directly on Windows; any other
 * package is taken for a ZIP and given to a script written into the private folder. The script
 * receives our process id, waits for that process to end, unpacks the package, updates the program
 * folder and starts the program again. Starting, quitting and the lookup of our own path and id go
 * through the object that updateProcess() returns, so a replacement must be set before an
 * installation begins. The quit is scheduled only after a successful start, so a failed one leaves
 * the program running and returns a reason.
 */
#include "downloads/update_install.h"

#include "platform/host_context.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>

namespace {

// Not owned and not locked: whoever sets it keeps it alive until it is set back to null, and sets
// it on the thread that installs.
UpdateProcess* gProcess = nullptr;

// Waits that let a started installer or script take over before we end.
constexpr int kInstallerQuitMs = 500;
// This need not cover a slow exit, because both scripts wait for our process id to disappear
// before they touch the program folder.
constexpr int kScriptQuitMs = 350;

// The package is checked from its listing before anything is unpacked: a 50 MB ZIP may hold 1000
// MB, while for a 200 MB one the twentyfold 4000 MB is cut to the 2 GB cap. The stage folder lies
// beside the package, but the work folder lies beside the program folder, so that the final moves
// stay in one parent folder and are plain renames. Because the new program starts as a copy of the
// old one, files that the package lacks survive. The cleanup keeps the work folder while it still
// holds the old program.
const char kPosixScript[] = R"SH(#!/bin/sh
# Installs a ZIP update over the program folder once the program has ended.
# sh <this> --parent-pid <pid> --package <zip> --target <folder> --exe <name>
# The new program is put together beside the old one and swapped in with renames, so a
# failure at any step leaves the old program whole.

self=$0
parent=
package=
target=
exe=
stage=
work=

# Unpacked, a package may be at most this many times its size, and never above the cap.
ratio=20
cap=2147483648

cleanup() {
    [ -n "$stage" ] && rm -rf -- "$stage"
    # The old program is only ever deleted after the new one is in place.
    if [ -n "$work" ] && [ ! -e "$work/old" ]; then rm -rf -- "$work"; fi
    rm -f -- "$self"
}

# The box waits for the user: everything is cleaned up before it shows.
report() {
    text="Brivane更新失败：$1

更新包保留在：$package
请重新点击更新，或下载安装版覆盖安装。"
    printf '%s\n' "$text" >&2
    if command -v zenity >/dev/null 2>&1; then
        zenity --error --no-markup --title="Brivane开源集" --text="$text" >/dev/null 2>&1
    elif command -v kdialog >/dev/null 2>&1; then
        kdialog --title "Brivane开源集" --error "$text" >/dev/null 2>&1
    elif command -v notify-send >/dev/null 2>&1; then
        notify-send "Brivane开源集" "$text" >/dev/null 2>&1
    fi
    if [ -n "$package" ] && command -v xdg-open >/dev/null 2>&1; then
        xdg-open "$(dirname -- "$package")" >/dev/null 2>&1 &
    fi
}

fail() {
    cleanup
    report "$1"
    exit 1
}

while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || fail "参数不完整"
    case $1 in
        --parent-pid) parent=$2 ;;
        --package) package=$2 ;;
        --target) target=$2 ;;
        --exe) exe=$2 ;;
        *) fail "未知参数：$1" ;;
    esac
    shift 2
done

case $parent in '' | *[!0-9]*) fail "参数无效：parent-pid" ;; esac
case $package in /*) ;; *) fail "参数无效：package" ;; esac
case $target in /*) ;; *) fail "参数无效：target" ;; esac
case $exe in '' | . | .. | */*) fail "参数无效：exe" ;; esac
while [ "${target%/}" != "$target" ] && [ "$target" != / ]; do target=${target%/}; done
[ "$target" != / ] || fail "参数无效：target"

while kill -0 "$parent" 2>/dev/null; do
    sleep 0.2 2>/dev/null || sleep 1
done

[ -f "$package" ] || fail "找不到更新包"
[ -d "$target" ] || fail "找不到程序目录：$target"
[ -w "$target" ] || fail "没有写入程序目录的权限：$target"
home=$(dirname -- "$target")
[ -w "$home" ] || fail "没有写入程序目录所在目录的权限：$home"
command -v unzip >/dev/null 2>&1 || fail "找不到 unzip，无法解压更新包"

names=$(unzip -Z1 "$package" 2>/dev/null) || fail "更新包不是有效的 ZIP 文件"
# Entries may name neither an absolute place nor a parent folder, with either slash.
if printf '%s\n' "$names" | grep -E -q '^[/\\]|^[A-Za-z]:|(^|[/\\])\.\.([/\\]|$)'; then
    fail "更新包中有不安全的路径"
fi
# Links could point the files that follow them anywhere.
if unzip -Z "$package" 2>/dev/null | grep -q '^l'; then
    fail "更新包中有不安全的链接"
fi
# The listing's total: "<n> files, <bytes> bytes uncompressed, <bytes> bytes compressed: ...".
unpacked=$(unzip -Zt "$package" 2>/dev/null | sed -n 's/^[0-9]* files*, \([0-9]*\) bytes* uncompressed.*/\1/p')
[ -n "$unpacked" ] || fail "更新包不是有效的 ZIP 文件"
size=$(wc -c <"$package" | tr -d ' ')
limit=$((size * ratio))
[ "$limit" -le "$cap" ] || limit=$cap
if [ "$unpacked" -gt "$limit" ]; then
    fail "更新包解压后过大（超过更新包的 $ratio 倍或 2 GB），可能已损坏"
fi

stage=$(mktemp -d "$(dirname -- "$package")/Brivane-stage-XXXXXXXXXX") || fail "无法创建解压目录"
unzip -qq -o "$package" -d "$stage" >/dev/null 2>&1 || fail "无法解压更新包"
if [ -n "$(find "$stage" -type l -print 2>/dev/null | head -n 1)" ]; then
    fail "更新包中有不安全的链接"
fi

root=$stage
count=0
only=
for entry in "$stage"/* "$stage"/.[!.]* "$stage"/..?*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    count=$((count + 1))
    only=$entry
done
if [ "$count" -eq 1 ] && [ -d "$only" ] && [ ! -L "$only" ]; then
    root=$only
fi

[ -f "$root/$exe" ] || fail "更新包中找不到主程序"

# The new program: a copy of the old one with the package laid over it.
work=$(mktemp -d "$home/.Brivane-update-XXXXXXXXXX") || fail "无法在程序目录旁创建临时目录"
cp -R -P -p -- "$target" "$work/new" || fail "无法复制新版本文件"
cp -R -P -f -- "$root/." "$work/new/" || fail "无法复制新版本文件"
[ -x "$work/new/$exe" ] || fail "新版本主程序无法运行"

mv -- "$target" "$work/old" || fail "无法替换程序目录"
if ! mv -- "$work/new" "$target"; then
    mv -- "$work/old" "$target" || fail "无法替换程序目录，旧版本在：$work/old"
    fail "无法替换程序目录"
fi
rm -rf -- "$work"
work=

(cd -- "$target" && exec "./$exe") </dev/null >/dev/null 2>&1 &

rm -f -- "$package"
cleanup
exit 0
)SH";

#ifdef Q_OS_WIN
// Without administrator rights the script starts itself again elevated with the same arguments and
// exits at once; that early exit skips the last line, which deletes the script file the elevated
// copy still needs. The copy then waits for our process, checks names and sizes, and unpacks
// beside the package. Files are copied onto the program folder in place, so those the package
// lacks remain. An error inside the main block lands in $failure, which keeps the package, removes
// the stage folder and shows the message.
const char kPowerShellScript[] = R"PS(param(
    [Parameter(Mandatory = $true)][int]$ParentPid,
    [Parameter(Mandatory = $true)][string]$Package,
    [Parameter(Mandatory = $true)][string]$Target,
    [Parameter(Mandatory = $true)][string]$Exe
)
# Installs a ZIP update over the program folder once the program has ended.
$ErrorActionPreference = 'Stop'
$failure = $null
$stage = $null
try {
    $identity = [Security.Principal.WindowsIdentity]::GetCurrent()
    $principal = New-Object Security.Principal.WindowsPrincipal($identity)
    if (-not $principal.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)) {
        $arguments = @('-NoProfile', '-ExecutionPolicy', 'Bypass', '-File', ('"' + $PSCommandPath + '"'),
            '-ParentPid', "$ParentPid", '-Package', ('"' + $Package + '"'),
            '-Target', ('"' + $Target + '"'), '-Exe', ('"' + $Exe + '"'))
        Start-Process -FilePath 'powershell.exe' -Verb RunAs -ArgumentList $arguments
        exit 0
    }

    $parent = Get-Process -Id $ParentPid -ErrorAction SilentlyContinue
    if ($parent) { $parent.WaitForExit() }

    $stage = Join-Path (Split-Path -Parent $Package) ('Brivane-stage-' + [guid]::NewGuid().ToString('N'))
    New-Item -ItemType Directory -Path $stage | Out-Null

    # Entries may name neither an absolute place nor a parent folder.
    Add-Type -AssemblyName System.IO.Compression.FileSystem
    $zip = [System.IO.Compression.ZipFile]::OpenRead($Package)
    try {
        $unpacked = [long]0
        foreach ($entry in $zip.Entries) {
            $name = $entry.FullName
            if ($name -match '^[\\/]' -or $name -match '^[A-Za-z]:' -or $name -match '(^|[\\/])\.\.([\\/]|$)') {
                throw '更新包中有不安全的路径'
            }
            $unpacked += $entry.Length
        }
        # Unpacked, a package may be at most 20 times its size, and never above 2 GB.
        $limit = [Math]::Min((Get-Item -LiteralPath $Package).Length * 20, [long]2147483648)
        if ($unpacked -gt $limit) { throw '更新包解压后过大（超过更新包的 20 倍或 2 GB），可能已损坏' }
    } finally {
        $zip.Dispose()
    }
    Expand-Archive -LiteralPath $Package -DestinationPath $stage -Force

    $root = $stage
    $entries = @(Get-ChildItem -LiteralPath $stage -Force)
    if ($entries.Count -eq 1 -and $entries[0].PSIsContainer) { $root = $entries[0].FullName }

    if (-not (Test-Path -LiteralPath (Join-Path $root $Exe) -PathType Leaf)) { throw '更新包中找不到主程序' }

    Get-ChildItem -LiteralPath $root -Force | ForEach-Object {
        Copy-Item -LiteralPath $_.FullName -Destination $Target -Recurse -Force
    }

    Start-Process -FilePath (Join-Path $Target $Exe) -WorkingDirectory $Target

    Remove-Item -LiteralPath $stage -Recurse -Force -ErrorAction SilentlyContinue
    Remove-Item -LiteralPath $Package -Force -ErrorAction SilentlyContinue
} catch {
    $failure = $_.Exception.Message
}

if ($null -ne $failure) {
    if ($stage) { Remove-Item -LiteralPath $stage -Recurse -Force -ErrorAction SilentlyContinue }
    try {
        Add-Type -AssemblyName System.Windows.Forms
        $text = 'Brivane更新失败：' + $failure + "`r`n`r`n" + '更新包保留在：' + $Package + "`r`n" +
            '请重新点击更新，或下载安装版覆盖安装。'
        [System.Windows.Forms.MessageBox]::Show($text, 'Brivane开源集') | Out-Null
    } catch {}
    try { Start-Process -FilePath 'explorer.exe' -ArgumentList ('/select,"' + $Package + '"') } catch {}
}

Remove-Item -LiteralPath $PSCommandPath -Force -ErrorAction SilentlyContinue
)PS";
#endif

// Written whole or not at all, flushed to the disk.
bool writeScript(const QString& path, const QByteArray& text) {
    // QSaveFile writes to a temporary file and renames it in commit(). Leaving early destroys the
    // object uncommitted, so a script already at that path stays as it was. Comparing sizes
    // catches an error (-1) and a short write alike.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(text) != text.size()) return false;
    return file.commit();
}

}  // namespace

// Uses a QProcess object rather than the static call, since only an object can give the reason
// through errorString(). `error` may be null and is left untouched on success.
bool UpdateProcess::startDetached(const QString& program, const QStringList& arguments,
                                  const QString& workDir, QString* error) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workDir);
    if (process.startDetached()) return true;
    if (error) *error = process.errorString();
    return false;
}

// The scripts poll or wait on this id, so it must belong to the process whose files are about to
// be replaced.
qint64 UpdateProcess::processId() const {
    return QCoreApplication::applicationPid();
}

// Both the folder to update and the name of the program to restart are derived from this path.
QString UpdateProcess::executablePath() const {
    return QCoreApplication::applicationFilePath();
}

// Returns at once; the quit runs from the event loop, so the caller can still finish its own work.
// With qApp as the context, the timer is dropped if the application object goes first.
void UpdateProcess::quitAfter(int delayMs) {
    QTimer::singleShot(delayMs, qApp, [] {
        // Asked when the timer fires, not when it is set, so a host attached or detached in
        // between is respected.
        if (HostContext::attached())
            HostContext::destroyWindow();
        else
            QCoreApplication::exit(0);
    });
}

// The real object is built on first use and lives until the program ends. Fetch the reference anew
// for each installation, since a later setUpdateProcess() changes which object is meant.
UpdateProcess& updateProcess() {
    static UpdateProcess real;
    return gProcess ? *gProcess : real;
}

void setUpdateProcess(UpdateProcess* process) {
    gProcess = process;
}

QByteArray posixUpdateScript() {
    return QByteArray(kPosixScript);
}

#ifdef Q_OS_WIN
// The mark is a literal of its own because escapes such as \xEF are not processed inside a raw
// string.
QByteArray powerShellUpdateScript() {
    return QByteArray("\xEF\xBB\xBF") + QByteArray(kPowerShellScript);
}
#endif

// The caller must have checked the digest already; nothing here looks at the package's content.
// The suffix of `packagePath` alone decides between installer and script, so the name given by
// updatePackageName() matters. Each return with a reason comes before any quit is scheduled.
QString installUpdatePackage(const QString& packagePath, const QString& latest, const QString& folder) {
    UpdateProcess& process = updateProcess();
    // For a program at /opt/app/prog the target is /opt/app and the name passed on is prog. The
    // shell script refuses a name that contains a slash, so folder and name have to travel apart.
    const QFileInfo exe(process.executablePath());
    const QString target = exe.absolutePath();
    const bool isInstaller = packagePath.toLower().endsWith(QLatin1String(".exe"));
    QString error;
#ifdef Q_OS_WIN
    if (isInstaller) {
        // These are Inno Setup switches: no wizard pages, no message boxes, no reboot, and
        // programs that hold files open are closed and started again afterwards.
        if (!process.startDetached(
                packagePath,
                {QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
                 QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/RESTARTAPPLICATIONS")},
                QFileInfo(packagePath).absolutePath(), &error))
            return QStringLiteral("无法启动安装程序");
        // The installer is given no process id to wait for, so this delay is all that separates
        // its start from our exit.
        process.quitAfter(kInstallerQuitMs);
        return {};
    }
    // `latest` becomes part of a file name, so it must contain no path separator. Version 1.4.0
    // gives Brivane-update-1.4.0.ps1, and a second attempt replaces the same file.
    const QString script = folder + QStringLiteral("/Brivane-update-") + latest + QStringLiteral(".ps1");
    if (!writeScript(script, powerShellUpdateScript())) return QStringLiteral("无法写入更新脚本");
    // By its full path: a powershell.exe in the working folder or on PATH is not ours.
    const QString shell =
        QDir::fromNativeSeparators(qEnvironmentVariable("SystemRoot", QStringLiteral("C:/Windows"))) +
        QStringLiteral("/System32/WindowsPowerShell/v1.0/powershell.exe");
    // PowerShell passes whatever follows -File to the script, so its own options have to stand
    // before it. The policy switch holds for this one process and leaves the machine's setting
    // alone. Each value is its own list item, which lets QProcess do the quoting of paths with
    // spaces.
    const QStringList arguments = {QStringLiteral("-NoProfile"),
                                   QStringLiteral("-ExecutionPolicy"),
                                   QStringLiteral("Bypass"),
                                   QStringLiteral("-File"),
                                   QDir::toNativeSeparators(script),
                                   QStringLiteral("-ParentPid"),
                                   QString::number(process.processId()),
                                   QStringLiteral("-Package"),
                                   QDir::toNativeSeparators(packagePath),
                                   QStringLiteral("-Target"),
                                   QDir::toNativeSeparators(target),
                                   QStringLiteral("-Exe"),
                                   exe.fileName()};
    // The working folder is the package's, not the program's: Windows keeps a folder in use while
    // a process has it as its current one.
    if (!process.startDetached(shell, arguments, folder, &error))
        return QStringLiteral("无法启动 PowerShell");
#else
    // The same rule as in canInstallUpdate(), kept here too for callers that did not ask first.
    if (isInstaller) return QStringLiteral("安装版更新包（.exe）只能在 Windows 上安装");
    const QString script = folder + QStringLiteral("/Brivane-update-") + latest + QStringLiteral(".sh");
    if (!writeScript(script, posixUpdateScript())) return QStringLiteral("无法写入更新脚本");
    // The script is an argument of /bin/sh, so its file needs no execute permission. It rejects a
    // relative package or target: `target` is absolute by construction, and `packagePath` has to
    // be.
    const QStringList arguments = {script,
                                   QStringLiteral("--parent-pid"),
                                   QString::number(process.processId()),
                                   QStringLiteral("--package"),
                                   packagePath,
                                   QStringLiteral("--target"),
                                   target,
                                   QStringLiteral("--exe"),
                                   exe.fileName()};
    if (!process.startDetached(QStringLiteral("/bin/sh"), arguments, folder, &error))
        return QStringLiteral("无法启动更新脚本");
#endif
    // Reached by the script route of either platform, and only once the script is running;
    // quitting before that could leave nobody to restart the program.
    process.quitAfter(kScriptQuitMs);
    return {};
}
