#pragma once
// How the terminal screen shows a CP437 code on a terminal without UTF-8:
// as plain ASCII, or as a letter of the VT100 line-drawing set (curses'
// alternate character set) where the code has one.

#include <optional>

namespace vorrand {

// The code as plain ASCII: printable ASCII as it is, the accented letters
// without their accents, lines as '|' and '-', corners and tees as '+',
// shades and blocks as '#', dots as '.', NUL and 255 as a space, anything
// else as '?'.
char AsciiOf(unsigned char code);

// The letter of the line-drawing set that stands for the code (lines,
// corners and tees, double lines as single ones, shades and blocks, arrows
// and a few signs); nullopt for a code that has none.
std::optional<char> LineDrawingLetter(unsigned char code);

}  // namespace vorrand
