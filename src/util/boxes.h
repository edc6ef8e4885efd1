#pragma once
// The four ways the program speaks to the user outside the browser's rows: a
// notice box that stays open, an error box that waits for a key, the warning
// sound and the framed yes/no question.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "screen/screen.h"

namespace vorrand {

// The most characters a notice shows; longer texts are shortened.
inline constexpr std::size_t kNoticeRoom = 75;

// Hold times of timed notices.
inline constexpr int kProgressNoticeMs = 800;
inline constexpr int kNoticeMs = 1200;
inline constexpr int kHelpNoticeMs = 1500;

// Opens a saved window at columns 38-h to 42+h (h = length / 2), rows 12-14,
// double frame, 15 on 2, with the text on row 13 from column 40-h in 14 on 2.
// The box stays open; Screen::CloseWindow removes it. A text longer than 75
// characters is shortened to 75 by ShortenText (text.h), so that the box
// stays inside the screen and a path in it keeps its file name.
void MessageBox(Screen& screen, std::string_view text);
// MessageBox, held for `ms`, then closed.
void TimedNotice(Screen& screen, std::string_view text, int ms = kNoticeMs);
// A box at columns 38-L/2 to 38-L/2+L+1, rows 12-14, double frame, 15 on 4,
// the text (shortened as for MessageBox) filling its inside; waits for a
// key, closes and returns.
void ErrorBox(Screen& screen, std::string_view text);
// 440 Hz for 50 ms, then 880 Hz for 50 ms.
void Beep(Screen& screen);
// The refusal tone of forms: 750 Hz for 150 ms.
void RefuseTone(Screen& screen);

// Colours of the yes/no prompt.
struct PromptColours {
  Colour text{15, 4};
  Colour frame{14, 4};
};

// The framed question at (column, row): frame from column to column+L+2 and
// rows row-1 to row+1, the prompt from column+1, the one-cell answer field at
// column+L+1 (15 on 1, or 0 on 7 on a monochrome screen). Y/N end at once,
// Enter ends with the field's content, Esc keeps `answer` as it was, Del and
// Alt-D empty the field; other keys sound 500 Hz for 50 ms. The box stays on
// the screen; the cursor position and shape are restored.
void AskYesNo(Screen& screen, int column, int row, std::string_view prompt, FrameStyle style,
              const PromptColours& colours, bool& answer);

// How a question that Esc can step back from ended.
enum class QuestionEnd : std::uint8_t { kAnswered, kEsc };

// AskYesNo for a question that Esc steps back from: kEsc, with `answer` as
// it was, when Esc alone ended it; kAnswered when Y, N or Enter did. Esc
// followed within kEscDigitMs by a digit is that function key (Esc 0 is
// F10), which the question refuses with its tone like other keys; Esc
// followed by any other key ends it at once, and that key is left to be
// read next.
[[nodiscard]] QuestionEnd AskYesNoOrEsc(Screen& screen, int column, int row,
                                        std::string_view prompt, FrameStyle style,
                                        const PromptColours& colours, bool& answer);

// Draws a frame with the given style from (left, top) to (right, bottom) and
// fills its inside with blanks, all in `colour`.
void DrawBox(Screen& screen, int left, int top, int right, int bottom, FrameStyle style,
             Colour colour);

}  // namespace vorrand
