// Input forms fed with keys from any bytes: a form made of the input (one to
// three fields, text or integer, with pictures, start values, text fields
// that scroll past their positions, and neighbour links of the input) or the
// program's own send dialog, run until the keys end, on the kit's field
// engine or on the curses form library that the terminal screen uses (or on
// both, which must then agree). The form draws nothing outside its fields
// and the message row, leaves the cursor and the windows as it found them,
// adds no character to a full field nor a control character to any, and ends
// by its finish key only with every integer field checked.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "send/send.h"

namespace vorrand {
namespace {

using fuzz::FuzzInput;
using fuzz::KeyScreen;

constexpr int kMessageRow = 24;

std::string Picture(FuzzInput& input) {
  static constexpr char kPictureChars[] = {'*', '!', '#'};
  const std::uint8_t how = input.Byte();
  const std::size_t length = how % 42;
  std::string picture;
  for (std::size_t i = 0; i < length; ++i) {
    picture += kPictureChars[(i == 0 || (how & 0x80) != 0) ? (how >> 6) % 3 : input.Byte() % 3];
  }
  return picture;
}

void CheckScreenOutside(const KeyScreen& screen, const std::vector<std::string>& before,
                        const FormSpec& spec) {
  for (int row = 1; row <= kScreenRows; ++row) {
    if (row == kMessageRow) continue;
    const std::string now = screen.RowText(row);
    for (int column = 1; column <= kScreenColumns; ++column) {
      bool in_field = false;
      for (const FormField& field : spec.fields) {
        in_field = in_field || (row == field.row && column >= field.column &&
                                column < field.column + static_cast<int>(field.picture.size()));
      }
      const auto at = static_cast<std::size_t>(column - 1);
      FUZZ_CHECK(in_field || now[at] == before[static_cast<std::size_t>(row - 1)][at],
                 "the form drew outside its fields at row " + std::to_string(row) + " column " +
                     std::to_string(column));
    }
  }
}

// `text` for a message: bytes outside printable ASCII as \xNN.
std::string Shown(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x20 && code < 0x7F) {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[code >> 4];
      shown += kHex[code & 0xF];
    }
  }
  return shown;
}

// A form made of the input, with the variables its fields are bound to.
struct MadeForm {
  std::vector<std::string> texts = std::vector<std::string>(3);
  std::vector<std::int16_t> numbers = std::vector<std::int16_t>(3, 0);
  std::vector<std::string> start_texts;
  FormSpec spec;
};

std::unique_ptr<MadeForm> MakeForm(FuzzInput& input) {
  auto form = std::make_unique<MadeForm>();
  const int count = 1 + input.Byte() % 3;
  form->spec.enter_finishes = (input.Byte() & 1) != 0;
  for (int i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    FormField field;
    field.row = 2 + 3 * i;
    field.column = 1 + input.Byte() % 40;
    field.picture = Picture(input);
    const std::uint8_t kind = input.Byte();
    field.next = static_cast<int>(kind % 4) - 1;
    field.previous = static_cast<int>((kind >> 2) % 4) - 1;
    field.up = field.previous;
    field.down = field.next;
    if ((kind & 0x80) != 0) {
      field.number = &form->numbers[at];
      field.min_value = static_cast<std::int16_t>(static_cast<std::int8_t>(input.Byte()) * 100);
      field.max_value = static_cast<std::int16_t>(field.min_value + input.Byte() * 50);
      if (field.min_value < field.max_value) form->numbers[at] = field.min_value;
    } else {
      // The program's start values hold no zero byte: a label ends at its
      // zero, and the other fields start from what was typed.
      form->texts[at] = input.Bytes(input.Byte() % 48);
      form->texts[at].resize(std::min(form->texts[at].size(), form->texts[at].find('\0')));
      field.text = &form->texts[at];
      // Some text fields hold more than their positions and scroll.
      if ((kind & 0x40) != 0) field.max_length = field.picture.size() + input.Byte() % 48;
    }
    form->spec.fields.push_back(std::move(field));
  }
  form->start_texts = form->texts;
  form->spec.start_field = input.Byte() % 4;
  return form;
}

// Runs `form` on a screen fed with the keys of `input`.
FormEnd RunMadeForm(MadeForm& form, KeyScreen& screen) {
  screen.Put(1, 1, std::string(80, 'x'), Colour{7, 0});
  std::vector<std::string> before;
  for (int row = 1; row <= kScreenRows; ++row) before.push_back(screen.RowText(row));
  screen.SetCursor(7, 20);
  const FormEnd end = screen.RunForm(form.spec);

  FUZZ_CHECK(screen.CursorColumn() == 7 && screen.CursorRow() == 20, "the cursor comes back");
  FUZZ_CHECK(screen.open_windows() == 0, "no window left open");
  CheckScreenOutside(screen, before, form.spec);
  for (std::size_t i = 0; i < form.spec.fields.size(); ++i) {
    const FormField& field = form.spec.fields[i];
    if (field.text != nullptr) {
      const std::string& text = *field.text;
      const std::size_t room =
          std::max({field.picture.size(), field.max_length, form.start_texts[i].size()});
      FUZZ_CHECK(text.size() <= room, "a field grew past its picture: " + text);
      // Control characters come only from the start value.
      for (unsigned char c = 0; c < 32; ++c) {
        FUZZ_CHECK(std::count(text.begin(), text.end(), static_cast<char>(c)) <=
                       std::count(form.start_texts[i].begin(), form.start_texts[i].end(),
                                  static_cast<char>(c)),
                   "a control character was typed into a field");
      }
    } else if (end != FormEnd::kEsc) {
      const std::int16_t value = *field.number;
      const bool ranged = field.min_value < field.max_value;
      FUZZ_CHECK(value == 0 || !ranged || (value >= field.min_value && value <= field.max_value),
                 "an integer field finished out of its range: " + std::to_string(value));
    }
  }
  return end;
}

// The same form and keys on the kit's engine and, when `both`, on the curses
// form library, which the terminal screen uses: the two agree on the end,
// the values and every cell.
void RunMadeForms(FuzzInput& input, bool both) {
  FuzzInput again = input;
  const std::unique_ptr<MadeForm> kit_form = MakeForm(input);
  KeyScreen kit(input);
  const FormEnd kit_end = RunMadeForm(*kit_form, kit);
  if (!both) return;
  const std::unique_ptr<MadeForm> curses_form = MakeForm(again);
  KeyScreen curses(again, fuzz::FormEngine::kCurses);
  const FormEnd curses_end = RunMadeForm(*curses_form, curses);
  FUZZ_CHECK(kit_end == curses_end, "the engines end the form differently");
  for (std::size_t i = 0; i < kit_form->texts.size(); ++i) {
    FUZZ_CHECK(kit_form->texts[i] == curses_form->texts[i],
               "the engines leave other texts in field " + std::to_string(i) + ": \"" +
                   Shown(kit_form->texts[i]) + "\" against \"" + Shown(curses_form->texts[i]) +
                   "\"");
  }
  FUZZ_CHECK(kit_form->numbers == curses_form->numbers, "the engines leave other numbers");
  for (int row = 1; row <= kScreenRows; ++row) {
    FUZZ_CHECK(kit.RowText(row) == curses.RowText(row),
               "the engines show row " + std::to_string(row) + " differently");
  }
}

void RunSendDialog(FuzzInput& input, fuzz::FormEngine engine) {
  SendOptions options;
  options.destination = input.Bytes(input.Byte() % 40);
  const std::string name = input.Bytes(input.Byte() % 80);
  KeyScreen screen(input, engine);
  const bool accepted = AskSendOptions(screen, name, options);
  FUZZ_CHECK(screen.open_windows() == 0, "the dialog closes its window");
  if (accepted) {
    FUZZ_CHECK(options.destination.size() > 2, "a destination of three characters at least");
    FUZZ_CHECK(options.type == "P" || options.type == "B", "the type is P or B");
    FUZZ_CHECK(
        options.chunk_size == 0 || (options.chunk_size >= 100 && options.chunk_size <= 32000),
        "the chunk size lies in its range");
  }
}

}  // namespace
}  // namespace vorrand

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vorrand::fuzz::FormEngine;
  vorrand::fuzz::FuzzInput input(data, size);
  const std::uint8_t how = input.Byte();
  if ((how & 1) != 0) {
    vorrand::RunSendDialog(input, (how & 2) != 0 ? FormEngine::kCurses : FormEngine::kKit);
  } else {
    vorrand::RunMadeForms(input, (how & 2) != 0);
  }
  return 0;
}
