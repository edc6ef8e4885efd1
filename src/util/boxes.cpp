/*
 * Paints framed boxes on a Screen and runs the waits and key loops that go with them. MessageBox
 * and ErrorBox shorten their text, open a window, draw the frame in it and then put the text
 * inside; DrawBox blanks the inside, so it has to come before the text. The window of MessageBox
 * is left for the caller to close, as TimedNotice does after its delay, while ErrorBox closes its
 * own after a key. Both yes/no questions run through AskQuestion, which opens no window and hands
 * its result back through `answer`.
 */
#include "util/boxes.h"

#include <algorithm>
#include <string>

#include "util/text.h"

namespace vorrand {
namespace {

constexpr int kBoxTop = 12;
constexpr int kBoxTextRow = 13;
constexpr int kBoxBottom = 14;
constexpr Colour kMessageFrame{15, 2};
constexpr Colour kMessageText{14, 2};
constexpr Colour kErrorBox{15, 4};
constexpr Colour kAnswerColour{15, 1};
constexpr Colour kMonochromeAnswerColour{0, 7};
constexpr unsigned char kEmptyAnswer = 250;  // middle dot
constexpr Tone kBeepTones[] = {{440, 50}, {880, 50}};
constexpr Tone kRefuseTones[] = {{750, 150}};
constexpr Tone kYesNoRefusal[] = {{500, 50}};

// Frame characters: corners top-left, top-right, bottom-left, bottom-right,
// then the horizontal and the vertical line.
struct FrameChars {
  unsigned char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
// The values are CP437 line-drawing bytes matched to the members by position, so reordering
// FrameChars means reordering both tables.
constexpr FrameChars kSingleFrame{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr FrameChars kDoubleFrame{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

// A longer text is shortened in its middle, never at its end, and a path in
// it keeps its file name.
std::string BoxText(std::string_view text) { return ShortenText(text, kNoticeRoom); }

}  // namespace

void DrawBox(Screen& screen, int left, int top, int right, int bottom, FrameStyle style,
             Colour colour) {
  // A frame needs two distinct columns and two distinct rows for its corners; anything smaller
  // draws nothing. With bottom == top + 1 the row loop does not run and the two edges touch.
  if (right <= left || bottom <= top) return;
  const FrameChars& frame = style == FrameStyle::kSingle ? kSingleFrame : kDoubleFrame;
  const int inner = right - left - 1;
  screen.Fill(left, top, 1, frame.top_left, colour);
  screen.Fill(left + 1, top, inner, frame.horizontal, colour);
  screen.Fill(right, top, 1, frame.top_right, colour);
  for (int row = top + 1; row < bottom; ++row) {
    screen.Fill(left, row, 1, frame.vertical, colour);
    screen.Fill(left + 1, row, inner, ' ', colour);
    screen.Fill(right, row, 1, frame.vertical, colour);
  }
  screen.Fill(left, bottom, 1, frame.bottom_left, colour);
  screen.Fill(left + 1, bottom, inner, frame.horizontal, colour);
  screen.Fill(right, bottom, 1, frame.bottom_right, colour);
}

void MessageBox(Screen& screen, std::string_view whole_text) {
  const std::string text = BoxText(whole_text);
  // Halving rounds down, so an odd length has one blank on both sides and an even one has a second
  // blank on the right. Length 75 gives half 37: frame at columns 1 and 79, text from 3 to 77.
  // Length 10 gives half 5: frame at 33 and 47, text from 35 to 44.
  const int half = static_cast<int>(text.size()) / 2;
  screen.OpenWindow(38 - half, kBoxTop, 42 + half, kBoxBottom);
  DrawBox(screen, 38 - half, kBoxTop, 42 + half, kBoxBottom, FrameStyle::kDouble, kMessageFrame);
  screen.Put(40 - half, kBoxTextRow, text, kMessageText);
  // A progress notice must show while the work it announces runs.
  screen.Refresh();
}

void TimedNotice(Screen& screen, std::string_view text, int ms) {
  MessageBox(screen, text);
  screen.Delay(ms);
  screen.CloseWindow();
}

void ErrorBox(Screen& screen, std::string_view whole_text) {
  const std::string text = BoxText(whole_text);
  const int length = static_cast<int>(text.size());
  const int left = 38 - length / 2;
  // The frame sits directly against the text, without the blanks of MessageBox. Length 75 gives
  // left 1 and right 77, with the text in columns 2 to 76.
  const int right = left + length + 1;
  screen.OpenWindow(left, kBoxTop, right, kBoxBottom);
  DrawBox(screen, left, kBoxTop, right, kBoxBottom, FrameStyle::kDouble, kErrorBox);
  screen.Put(left + 1, kBoxTextRow, text, kErrorBox);
  screen.ReadKey();
  screen.CloseWindow();
}

void Beep(Screen& screen) { screen.PlayTones(kBeepTones); }

void RefuseTone(Screen& screen) { screen.PlayTones(kRefuseTones); }

namespace {

// The question of AskYesNo; with `esc_steps_back`, Esc reads as
// ReadKeyJoiningEscDigit gives it.
QuestionEnd AskQuestion(Screen& screen, int column, int row, std::string_view prompt,
                        FrameStyle style, const PromptColours& colours, bool& answer,
                        bool esc_steps_back) {
  // Cursor position and shape are read before anything is drawn, because the loop moves the cursor
  // into the answer field and changes its shape.
  const int old_column = screen.CursorColumn();
  const int old_row = screen.CursorRow();
  const CursorShape old_shape = screen.GetCursorShape();
  const int length = static_cast<int>(prompt.size());
  // The field follows the prompt directly, inside the right side of the frame. A 10-character
  // prompt at column 5 fills columns 6 to 15, the field is 16 and the frame's right side 17.
  const int field = column + length + 1;
  const Colour field_colour = screen.IsMonochrome() ? kMonochromeAnswerColour : kAnswerColour;

  DrawBox(screen, column, row - 1, column + length + 2, row + 1, style, colours.frame);
  screen.Put(column + 1, row, prompt, colours.text);
  // `shown` is the field's content while the question runs; `answer` is not touched until the loop
  // has ended, which is what lets Esc leave it alone.
  unsigned char shown = answer ? 'Y' : 'N';
  screen.SetCursorShape(CursorShape::kNormal);
  bool keep_entry_answer = false;
  for (bool asking = true; asking;) {
    screen.Fill(field, row, 1, shown, field_colour);
    screen.SetCursor(field, row);
    const Key key = esc_steps_back ? ReadKeyJoiningEscDigit(screen) : screen.ReadKey();
    // Extended keys are told apart by their scan code and never reach the switch on key.code
    // below. Cursor keys and Ins have nothing to do in a one-cell field, so they pass without the
    // refusal tone.
    if (key.extended()) {
      switch (key.scan) {
        case kScanDel:
        case kScanAltD:
          shown = kEmptyAnswer;
          break;
        case kScanLeft:
        case kScanRight:
        case kScanHome:
        case kScanEnd:
        case kScanIns:
          break;
        default:
          screen.PlayTones(kYesNoRefusal);
      }
      continue;
    }
    switch (key.code) {
      case 'Y':
      case 'y':
        shown = 'Y';
        asking = false;
        break;
      case 'N':
      case 'n':
        shown = 'N';
        asking = false;
        break;
      // Enter takes whatever the field holds, including the entry answer if nothing was typed.
      case kKeyEnter:
        asking = false;
        break;
      case kKeyEsc:
        keep_entry_answer = true;
        asking = false;
        break;
      case kKeyBackspace:
        break;
      default:
        screen.PlayTones(kYesNoRefusal);
    }
  }
  // Y and N leave the loop before its repaint, so the final letter is painted here.
  screen.Fill(field, row, 1, shown, field_colour);
  // Anything but 'Y' counts as no, so Enter on a field emptied with Del gives false.
  if (!keep_entry_answer) answer = shown == 'Y';
  screen.SetCursor(old_column, old_row);
  screen.SetCursorShape(old_shape);
  return keep_entry_answer ? QuestionEnd::kEsc : QuestionEnd::kAnswered;
}

}  // namespace

void AskYesNo(Screen& screen, int column, int row, std::string_view prompt, FrameStyle style,
              const PromptColours& colours, bool& answer) {
  // The way the question ended is dropped: after Esc the caller sees its old answer and cannot
  // tell that from Enter on an unchanged field.
  static_cast<void>(AskQuestion(screen, column, row, prompt, style, colours, answer,
                                /*esc_steps_back=*/false));
}

QuestionEnd AskYesNoOrEsc(Screen& screen, int column, int row, std::string_view prompt,
                          FrameStyle style, const PromptColours& colours, bool& answer) {
  return AskQuestion(screen, column, row, prompt, style, colours, answer,
                     /*esc_steps_back=*/true);
}

}  // namespace vorrand
