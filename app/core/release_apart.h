#pragma once

#include <system_error>
#include <thread>
#include <utility>

// Freeing a structure of tens of thousands of cards (an index, a list taken from one, the
// tables read from it) takes a while: the last reference is let go on a thread of its own
// instead of the caller's. (Handing it to the shared thread pool can itself stall the caller
// while the pool recycles a thread.)
template <class T>
void releaseApart(T old) {
    try {
        std::thread([old = std::move(old)]() mutable { T gone = std::move(old); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: it is freed here after all.
    }
}
