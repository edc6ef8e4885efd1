// A small program that the kit's screen tests drive: the first argument picks
// what it shows, and it writes what happened on the screen for the test to
// read. Most scenarios draw a background first, so that a test can see what a
// box covers and what comes back when it closes.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dos/program_end.h"
#include "screen/screen.h"
#include "util/boxes.h"

namespace vorrand {
namespace {

// The first number is the text colour, the second the one behind it. DrawBackground and the "bar"
// scenario share this value: the bar hands each row it leaves back in this colour.
constexpr Colour kBackground{7, 1};
constexpr Colour kStatus{15, 0};

// Rows 2 to 25 full of a letter per row, so that any cell tells where it is.
void DrawBackground(Screen& screen) {
  // Row 1 stays blank here, since the letters start at row 2 and Status owns the top row.
  screen.Clear(Colour{7, 0});
  for (int row = 2; row <= kScreenRows; ++row) {
    // Row 2 gets 'a', row 3 'b' and row 25 'x' ('a' + 23), so 24 rows never reach the wrap at 26
    // and no letter appears twice.
    screen.Fill(1, row, kScreenColumns, static_cast<unsigned char>('a' + (row - 2) % 26),
                kBackground);
  }
}

void Status(Screen& screen, std::string_view text) {
  // The whole row is blanked first, so that a short text leaves no tail of a longer one for a test
  // to read.
  screen.Fill(1, 1, kScreenColumns, ' ', kStatus);
  screen.Put(1, 1, text, kStatus);
}

// A typed "a" comes out as "97,0", the form that ready_reports_test compares with.
std::string KeyText(Key key) { return std::to_string(key.code) + "," + std::to_string(key.scan); }

const char* EndText(FormEnd end) {
  switch (end) {
    case FormEnd::kEnter:
      return "ENTER";
    case FormEnd::kF10:
      return "F10";
    case FormEnd::kEsc:
      return "ESC";
  }
  // Reached only by a value without a case above; a new FormEnd shows as "?" until it gets one.
  return "?";
}

// Holds the last status on the screen until a key comes, then leaves full screen. A test must
// therefore send one more key after reading the result.
void Finish(Screen& screen) {
  screen.ReadKey();
  screen.EndFullScreen();
}

// Keys as the kit gives them, one line each: "KEY n=code,scan".
int EchoKeys(Screen& screen) {
  screen.SetCursorShape(CursorShape::kHidden);
  Status(screen, "WAITING");
  // No key leaves this loop from here, so the function never returns; the tests end it with Ctrl-C
  // and expect status 255.
  for (int count = 1;; ++count) {
    const Key key = screen.ReadKey();
    // The tests also compare the blank after the key's numbers, so nothing of a longer line may
    // stay behind.
    screen.Fill(1, 2, kScreenColumns, ' ', kStatus);
    screen.Put(1, 2, "KEY " + std::to_string(count) + "=" + KeyText(key), kStatus);
  }
}

// Three fields: a text, an upper-case text and a chunk size with a range.
// Finishes with F10; Enter, Tab and Down go forward, Up back.
int RunThreeFields(Screen& screen, const std::vector<std::string>& args) {
  DrawBackground(screen);
  std::string text = args.size() > 0 ? args[0] : "abc";
  std::string upper = args.size() > 1 ? args[1] : "";
  // Text that is no number gives 0, and the start value is not held here to the limits set for the
  // third field below.
  std::int16_t number =
      static_cast<std::int16_t>(args.size() > 2 ? std::atoi(args[2].c_str()) : 5000);
  FormSpec spec;
  spec.enter_finishes = false;
  spec.active = Colour{14, 1};
  spec.inactive = Colour{15, 1};
  spec.message = Colour{15, 1};
  FormField first;
  first.column = 10;
  first.row = 5;
  first.picture = std::string(10, '*');
  // The form works on this local through the pointer, so the local must outlive RunForm; the
  // status after it reads the result from the same variable.
  first.text = &text;
  // Links are indices into spec.fields. Going forward runs 0, 1, 2 and back to 0, going back runs
  // the other way, and the Down, Up and Ctrl links follow the same ring.
  first.next = 1;
  first.previous = 2;
  first.down = 1;
  first.up = 2;
  first.ctrl_right = 1;
  first.ctrl_left = 2;
  // The copy keeps column 10 but also the first field's links and text pointer, so each of those
  // has to be set anew below.
  FormField second = first;
  second.row = 6;
  second.picture = std::string(5, '!');
  second.text = &upper;
  second.next = 2;
  second.previous = 0;
  second.down = 2;
  second.up = 0;
  second.ctrl_right = 2;
  second.ctrl_left = 0;
  // Starts from a fresh field instead of a copy, because its value goes through `number` and a
  // copy would still point at `text`.
  FormField third;
  third.column = 10;
  third.row = 7;
  third.picture = std::string(6, '#');
  third.number = &number;
  third.min_value = 100;
  third.max_value = 32000;
  third.next = 0;
  third.previous = 1;
  third.down = 0;
  third.up = 1;
  third.ctrl_right = 0;
  third.ctrl_left = 1;
  // This order is what gives the link numbers above their meaning; moving a field means
  // renumbering them.
  spec.fields = {first, second, third};
  Status(screen, "FORM");
  const FormEnd end = screen.RunForm(spec);
  Status(screen, std::string("END=") + EndText(end) + " T=[" + text + "] U=[" + upper + "] N=[" +
                     std::to_string(number) + "]");
  Finish(screen);
  return 0;
}

// One field, Enter finishes: `width` positions of `picture`, starting from
// `start`.
int RunOneField(Screen& screen, char picture, int width, const std::string& start) {
  DrawBackground(screen);
  std::string text = start;
  FormSpec spec;
  spec.active = Colour{14, 0};
  spec.inactive = Colour{15, 0};
  FormField field;
  field.column = 20;
  field.row = 13;
  field.picture = std::string(static_cast<std::size_t>(width), picture);
  field.text = &text;
  spec.fields = {field};
  // Set before the form runs, so that the word put on row 25 afterwards tells whether the cursor
  // is hidden again.
  screen.SetCursorShape(CursorShape::kHidden);
  screen.SetCursor(3, 4);
  Status(screen, "FORM");
  const FormEnd end = screen.RunForm(spec);
  Status(screen,
         std::string("END=") + EndText(end) + " T=[" + text + "] L=" + std::to_string(text.size()));
  screen.Put(1, 25, screen.GetCursorShape() == CursorShape::kHidden ? "HIDDEN" : "SHOWN", kStatus);
  Finish(screen);
  return 0;
}

int Run(const std::vector<std::string>& args) {
  std::string problem;
  std::unique_ptr<Screen> screen = OpenTerminalScreen(&problem);
  if (!screen) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 2;
  }
  const std::string scenario = args.empty() ? "" : args[0];
  const std::string argument = args.size() > 1 ? args[1] : "";
  // Drops the scenario's name. With no arguments at all the offset is 0, as stepping past the end
  // of an empty vector is not allowed.
  const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());

  if (scenario == "message") {
    DrawBackground(*screen);
    MessageBox(*screen, argument);
    // MessageBox leaves its window open and waits for no key, so the scenario itself reads one and
    // closes the window.
    Status(*screen, "OPEN");
    screen->ReadKey();
    screen->CloseWindow();
    Status(*screen, "CLOSED");
    Finish(*screen);
  } else if (scenario == "error") {
    DrawBackground(*screen);
    // Written before the call, since the box is over by the time ErrorBox returns; no CloseWindow
    // follows here, unlike after MessageBox.
    Status(*screen, "ASKING");
    ErrorBox(*screen, argument);
    Status(*screen, "RETURNED");
    Finish(*screen);
  } else if (scenario == "yesno") {
    DrawBackground(*screen);
    // A known shape and place before the question: if both come back, the status ends in
    // "CURSOR=5,6 HIDDEN".
    screen->SetCursorShape(CursorShape::kHidden);
    screen->SetCursor(5, 6);
    // Anything but "Y", even no argument, starts the question at No.
    bool answer = argument == "Y";
    Status(*screen, "ASKING");
    AskYesNo(*screen, 22, 13, "Delete MAPS.ZIP ? [Y/N]: ", FrameStyle::kDouble, PromptColours{},
             answer);
    Status(*screen, std::string("ANSWER=") + (answer ? "Y" : "N") +
                        " CURSOR=" + std::to_string(screen->CursorColumn()) + "," +
                        std::to_string(screen->CursorRow()) +
                        (screen->GetCursorShape() == CursorShape::kHidden ? " HIDDEN" : " SHOWN"));
    Finish(*screen);
  } else if (scenario == "form") {
    return RunThreeFields(*screen, std::vector<std::string>(rest.begin(), rest.end()));
  } else if (scenario == "field") {
    const std::string picture = args.size() > 1 ? args[1] : "*";
    const int width = args.size() > 2 ? std::atoi(args[2].c_str()) : 10;
    // Only the first character of the picture counts: "field ! 5 ab" edits "ab" in a field of
    // "!!!!!".
    return RunOneField(*screen, picture[0], width, args.size() > 3 ? args[3] : "");
  } else if (scenario == "keys") {
    return EchoKeys(*screen);
  } else if (scenario == "plain") {
    screen->WriteLine("first plain line");
    // The blank after \x82 matters: a hex escape takes every hex digit that follows, so the "e" of
    // "end" would otherwise join it.
    screen->WriteLine("glyphs \x01\x1b\x7f\xC9\xCD\xBB\xFA caf\x82 end");
    MessageBox(*screen, "Sorting YAPPLBL.SYS records");
    screen->ReadKey();
    screen->CloseWindow();
    screen->EndFullScreen();
    screen->WriteLine("after full screen");
  } else if (scenario == "progress") {
    // A progress notice over work that reads no key: it shows while the
    // work runs, and goes when it ends.
    DrawBackground(*screen);
    Status(*screen, "WORKING");
    MessageBox(*screen, "Reading directory");
    const char* stop = std::getenv("KIT_DEMO_STOP");
    std::error_code error;
    // Polls until the file named by KIT_DEMO_STOP exists. When the variable is unset the loop is
    // skipped and the box closes at once; a failed check counts as "not there" and the wait goes
    // on.
    while (stop != nullptr && !std::filesystem::exists(stop, error)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    screen->CloseWindow();
    Status(*screen, "DONE");
    Finish(*screen);
  } else if (scenario == "plain-wait") {
    screen->WriteLine("WAITING IN PLAIN TEXT");
    for (;;) screen->Delay(20);
  } else if (scenario == "many-lines") {
    // Thirty lines are five more than the screen's rows, so the box opens over text that has
    // scrolled.
    for (int line = 1; line <= 30; ++line) screen->WriteLine("line " + std::to_string(line));
    MessageBox(*screen, "Sorting YAPPLBL.SYS records");
    Finish(*screen);
  } else if (scenario == "slots") {
    DrawBackground(*screen);
    screen->SetCursor(11, 12);
    screen->SetCursorShape(CursorShape::kBlock);
    // Cursor place and shape are set before the save and the shape is changed after it, so "11,12
    // BLOCK" can only come from the restore.
    screen->SaveScreen(2);
    screen->Clear(Colour{7, 0});
    screen->SetCursorShape(CursorShape::kHidden);
    Status(*screen, "CLEARED");
    screen->ReadKey();
    screen->RestoreScreen(2);
    // Put instead of Status, which would blank the rest of the restored row 1.
    screen->Put(1, 1,
                "RESTORED CURSOR=" + std::to_string(screen->CursorColumn()) + "," +
                    std::to_string(screen->CursorRow()) +
                    (screen->GetCursorShape() == CursorShape::kBlock ? " BLOCK" : " OTHER"),
                kStatus);
    Finish(*screen);
  } else if (scenario == "runtime-error") {
    DrawBackground(*screen);
    Status(*screen, "READY");
    screen->ReadKey();
    EndWithRunTimeError(static_cast<DosError>(std::atoi(argument.c_str())));
  } else if (scenario == "end-program") {
    DrawBackground(*screen);
    Status(*screen, "READY");
    screen->ReadKey();
    EndProgram(7);
  } else if (scenario == "tones") {
    DrawBackground(*screen);
    Status(*screen, "READY");
    screen->ReadKey();
    Beep(*screen);
    RefuseTone(*screen);
    Status(*screen, "TONED");
    Finish(*screen);
  } else if (scenario == "windows") {
    // Eleven windows: the eleventh is refused; closing them all gives back
    // the background, and the cursor saved by the first.
    DrawBackground(*screen);
    screen->SetCursor(7, 8);
    screen->SetCursorShape(CursorShape::kBlock);
    int opened = 0;
    for (int window = 0; window < 11; ++window) {
      // The eleventh would span 12,13 to 40,20, still within the screen, so its place is not what
      // gets it refused.
      if (screen->OpenWindow(2 + window, 3 + window, 30 + window, 10 + window)) {
        ++opened;
        DrawBox(*screen, 2 + window, 3 + window, 30 + window, 10 + window, FrameStyle::kSingle,
                Colour{static_cast<std::uint8_t>(window % 16), 7});
        // Moves and hides the cursor inside each window, so that every later window opens on a
        // different state from the 7,8 block cursor set before the first.
        screen->SetCursor(4 + window, 5 + window);
        screen->SetCursorShape(CursorShape::kHidden);
      }
    }
    Status(*screen, "OPENED " + std::to_string(opened));
    screen->ReadKey();
    // Counts the windows that really opened, so a refused one is not closed.
    for (int window = 0; window < opened; ++window) screen->CloseWindow();
    Status(*screen, "CLOSED CURSOR=" + std::to_string(screen->CursorColumn()) + "," +
                        std::to_string(screen->CursorRow()) +
                        (screen->GetCursorShape() == CursorShape::kBlock ? " BLOCK" : " OTHER"));
    Finish(*screen);
  } else if (scenario == "bar") {
    // A cursor bar over a full page: each key moves it down one row.
    DrawBackground(*screen);
    screen->SetCursorShape(CursorShape::kHidden);
    int row = 3;
    screen->Recolour(1, row, kScreenColumns, Colour{1, 2});
    Status(*screen, "BAR");
    for (;;) {
      const Key key = screen->ReadKey();
      if (key == CharKey(kKeyEsc)) break;
      // The old row gets its colour back before `row` changes; otherwise the bar would leave a
      // trail.
      screen->Recolour(1, row, kScreenColumns, kBackground);
      // From row 25 the bar wraps to row 3, its starting place, so row 2 is never marked.
      row = row == kScreenRows ? 3 : row + 1;
      screen->Recolour(1, row, kScreenColumns, Colour{1, 2});
    }
    screen->EndFullScreen();
  } else if (scenario == "hook") {
    // The send dialog's type field: a typed character becomes the type at
    // once; P or B then moves on, in insert mode.
    DrawBackground(*screen);
    std::string type = "P";
    std::string after;
    FormSpec spec;
    FormField type_field;
    type_field.column = 39;
    type_field.row = 13;
    type_field.picture = "!";
    type_field.text = &type;
    type_field.next = 1;
    // Replaces the whole text, so the type stays one character long. In insert mode "b" is stored
    // as "B" and moves to field 1, while "x" is stored as "X" and stays; outside insert mode "b"
    // stays too.
    type_field.on_char = [](unsigned char ch, std::string& edit_text, bool insert_mode) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<unsigned char>(ch - 'a' + 'A');
      edit_text.assign(1, static_cast<char>(ch));
      return (ch == 'P' || ch == 'B') && insert_mode ? FieldKeyAction::kNext
                                                     : FieldKeyAction::kHandled;
    };
    FormField other;
    other.column = 54;
    other.row = 13;
    other.picture = "******";
    other.text = &after;
    other.next = 0;
    spec.fields = {type_field, other};
    Status(*screen, "FORM");
    const FormEnd end = screen->RunForm(spec);
    Status(*screen,
           std::string("END=") + EndText(end) + " TYPE=[" + type + "] OTHER=[" + after + "]");
    Finish(*screen);
  } else if (scenario == "child") {
    DrawBackground(*screen);
    MessageBox(*screen, "Before the child");
    Status(*screen, "READY");
    screen->ReadKey();
    screen->SuspendForChild();
    std::fputs("child output\n", stdout);
    // The text must leave the buffer while the screen is suspended, or it could come out over the
    // screen after the resume.
    std::fflush(stdout);
    screen->ResumeAfterChild();
    Status(*screen, "RESUMED");
    Finish(*screen);
  } else {
    // Also the answer when no scenario is given, as the name is then empty.
    std::fprintf(stderr, "unknown scenario\n");
    return 2;
  }
  return 0;
}

}  // namespace
}  // namespace vorrand

int main(int argc, char** argv) {
  return vorrand::Run(std::vector<std::string>(argv + 1, argv + argc));
}
