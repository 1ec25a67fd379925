#pragma once

#include "community/topic_boards.h"

#include <functional>

class PickChip;

// A board's chip in its colour, with its glyph; white on the colour while selected.
PickChip* boardChip(const Board& board, bool selected, std::function<void()> onTap);
