/*
 * Joins the parent's console on Windows and ties COM to the lifetime of an object; elsewhere both
 * do nothing.
 */
#include "process_setup.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>

#include <io.h>
#include <objbase.h>

#include <cstdio>
#include <iostream>
#endif

void attachConsole() {
#ifdef Q_OS_WIN
    // A console of its own is made only when none could be joined and a debugger is attached.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
        if (AllocConsole()) {
            FILE* unused;
            if (freopen_s(&unused, "CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
            if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
            std::ios::sync_with_stdio();
        }
    }
#endif
}

#ifdef Q_OS_WIN
// The result is not examined: a failure leaves COM to whoever initialised it first.
ComApartment::ComApartment() {
    // COM is set up per thread, so the object must be made and destroyed on the same one.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}
ComApartment::~ComApartment() {
    CoUninitialize();
}
#else
ComApartment::ComApartment() = default;
ComApartment::~ComApartment() = default;
#endif
