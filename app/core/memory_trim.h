#pragma once

// Large frees (a closed page, its pictures) stay with the allocator, which keeps the pages
// for later; once the program has been quiet for a moment after one, they are given back to
// the system, on a worker so the window never waits for it.
namespace memtrim {

// Gives every large block (a picture, a buffer a page is painted through) a mapping of its
// own, so that freeing it gives it back at once. Called once, early.
void keepLargeBlocksApart();
// A large free happened: give memory back after the next quiet moment.
void soon();
// How many times memory was given back.
int trims();
// How long the program must be quiet first.
void setQuietMs(int ms);

}  // namespace memtrim
