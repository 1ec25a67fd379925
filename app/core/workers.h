#pragma once

class QThreadPool;

namespace workers {

// The pool the program's own background work runs on (parsing, decoding, list making,
// hashing). Qt's painting splits a large fill across the shared pool and waits for it, so
// work queued there would hold up a frame until it is done.
QThreadPool& pool();

}  // namespace workers
