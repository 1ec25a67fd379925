/*
 * Builds the pick chip for one board. The glyph's colour is chosen once, when the chip is made, so
 * a change of selection needs a new chip.
 */
#include "community/board_chip.h"

#include "ui/icons.h"
#include "ui/ui.h"

PickChip* boardChip(const Board& board, bool selected, std::function<void()> onTap) {
    auto* chip = new PickChip(
        {.label = board.label,
         .selected = selected,
         .onTap = std::move(onTap),
         .icon = selected ? new Gi(board.glyph, QColor(Qt::white), 18, ColorRef::rgba(0xFFFFFFFF))
                          : new Gi(board.glyph, QColor::fromRgba(board.color), 18),
         .color = ColorRef::rgba(board.color)});
    chip->setProperty("boardKey", board.key);
    return chip;
}
