#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What installing an update asks of the process; tests put a fake in its place.
class UpdateProcess {
public:
    virtual ~UpdateProcess() = default;
    // Starts a program that outlives us. False, with a reason, when it could not start.
    virtual bool startDetached(const QString& program, const QStringList& arguments, const QString& workDir,
                               QString* error);
    virtual qint64 processId() const;
    virtual QString executablePath() const;
    // Ends the program with exit code 0 after `delayMs`, so that its files can be replaced.
    virtual void quitAfter(int delayMs);
};

UpdateProcess& updateProcess();
// nullptr restores the real one.
void setUpdateProcess(UpdateProcess* process);

// Starts installing a verified package from the private folder `folder`. "" when the
// installation has begun and the program is ending, else the reason it could not start.
QString installUpdatePackage(const QString& packagePath, const QString& latest, const QString& folder);

// The script that unpacks a ZIP package over the program folder once the program has
// ended. Values reach it only as arguments, never inside its text.
//   sh <script> --parent-pid <pid> --package <zip> --target <folder> --exe <name>
QByteArray posixUpdateScript();
#ifdef Q_OS_WIN
// The same for PowerShell, UTF-8 with a byte-order mark (PowerShell 5 reads text without
// one in the system's code page):
//   -ParentPid <pid> -Package <zip> -Target <folder> -Exe <name>
QByteArray powerShellUpdateScript();
#endif
