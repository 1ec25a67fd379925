#pragma once

// What the process needs before any window exists: a console when started from one (or
// under a debugger), and a single-threaded COM apartment. Both only exist on Windows.
void attachConsole();

class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};
