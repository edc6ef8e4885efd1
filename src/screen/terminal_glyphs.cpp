#include "screen/terminal_glyphs.h"

#include <utility>

namespace vorrand {

char AsciiOf(unsigned char code) {
  // The letters 128 to 165 without their accents.
  static constexpr char kPlainLetters[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounN";
  if (code >= 32 && code < 127) return static_cast<char>(code);
  if (code >= 128 && code < 128 + sizeof kPlainLetters - 1) return kPlainLetters[code - 128];
  switch (code) {
    case 0xB3:
    case 0xBA:
    case 0xB4:
    case 0xB9:
    case 0xC3:
    case 0xCC:
      return '|';
    case 0xC4:
    case 0xCD:
      return '-';
    case 0xF9:
    case 0xFA:
    case 0x07:
      return '.';
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      return '#';
    case 0x00:
    case 0xFF:
      return ' ';
    default:
      return code >= 0xB3 && code <= 0xDA ? '+' : '?';
  }
}

namespace {

// CP437 codes and the letters of the VT100 line-drawing set that stand for
// them (curses' alternate character set): lines, corners and tees (double
// lines as single ones), shades and blocks, arrows and a few signs.
constexpr std::pair<unsigned char, char> kLineDrawing[] = {
    {0xB3, 'x'}, {0xBA, 'x'}, {0xC4, 'q'}, {0xCD, 'q'}, {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'},
    {0xD6, 'l'}, {0xBF, 'k'}, {0xBB, 'k'}, {0xB7, 'k'}, {0xB8, 'k'}, {0xC0, 'm'}, {0xC8, 'm'},
    {0xD3, 'm'}, {0xD4, 'm'}, {0xD9, 'j'}, {0xBC, 'j'}, {0xBD, 'j'}, {0xBE, 'j'}, {0xC3, 't'},
    {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'}, {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'}, {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'},
    {0xD0, 'v'}, {0xC5, 'n'}, {0xCE, 'n'}, {0xD7, 'n'}, {0xD8, 'n'}, {0xB0, 'a'}, {0xB1, 'a'},
    {0xB2, 'a'}, {0xDB, '0'}, {0xDC, '0'}, {0xDD, '0'}, {0xDE, '0'}, {0xDF, '0'}, {0x18, '-'},
    {0x1E, '-'}, {0x19, '.'}, {0x1F, '.'}, {0x1A, '+'}, {0x10, '+'}, {0x1B, ','}, {0x11, ','},
    {0x04, '`'}, {0xF8, 'f'}, {0xF1, 'g'}, {0xF2, 'y'}, {0xF3, 'z'}, {0xE3, '{'}, {0x9C, '}'},
};

}  // namespace

std::optional<char> LineDrawingLetter(unsigned char code) {
  for (const auto& [cp437, letter] : kLineDrawing) {
    if (cp437 == code) return letter;
  }
  return std::nullopt;
}

}  // namespace vorrand
