// Input forms fed with keys from any bytes: a form made of the input (one to
// three fields, text or integer, with pictures, start values and neighbour
// links of the input) or the program's own send dialog, run on the kit until
// the keys end. The form draws nothing outside its fields and the message
// row, leaves the cursor and the windows as it found them, adds no character
// to a full field nor a control character to any, and ends by its finish key
// only with every integer field checked.

#include <algorithm>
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

void RunMadeForm(FuzzInput& input) {
  const int count = 1 + input.Byte() % 3;
  std::vector<std::string> texts(3);
  std::vector<std::int16_t> numbers(3, 0);
  std::vector<std::string> start_texts(3);
  FormSpec spec;
  spec.enter_finishes = (input.Byte() & 1) != 0;
  for (int i = 0; i < count; ++i) {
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
      field.number = &numbers[static_cast<std::size_t>(i)];
      field.min_value = static_cast<std::int16_t>(static_cast<std::int8_t>(input.Byte()) * 100);
      field.max_value = static_cast<std::int16_t>(field.min_value + input.Byte() * 50);
      if (field.min_value < field.max_value) numbers[static_cast<std::size_t>(i)] = field.min_value;
    } else {
      texts[static_cast<std::size_t>(i)] = input.Bytes(input.Byte() % 48);
      field.text = &texts[static_cast<std::size_t>(i)];
    }
    spec.fields.push_back(std::move(field));
  }
  start_texts = texts;
  spec.start_field = input.Byte() % 4;

  KeyScreen screen(input);
  screen.Put(1, 1, std::string(80, 'x'), Colour{7, 0});
  std::vector<std::string> before;
  for (int row = 1; row <= kScreenRows; ++row) before.push_back(screen.RowText(row));
  screen.SetCursor(7, 20);
  const FormEnd end = screen.RunForm(spec);

  FUZZ_CHECK(screen.CursorColumn() == 7 && screen.CursorRow() == 20, "the cursor comes back");
  FUZZ_CHECK(screen.open_windows() == 0, "no window left open");
  CheckScreenOutside(screen, before, spec);
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    const FormField& field = spec.fields[i];
    if (field.text != nullptr) {
      const std::string& text = *field.text;
      const std::size_t room = std::max(field.picture.size(), start_texts[i].size());
      FUZZ_CHECK(text.size() <= room, "a field grew past its picture: " + text);
      // Control characters come only from the start value.
      for (unsigned char c = 0; c < 32; ++c) {
        FUZZ_CHECK(std::count(text.begin(), text.end(), static_cast<char>(c)) <=
                       std::count(start_texts[i].begin(), start_texts[i].end(), static_cast<char>(c)),
                   "a control character was typed into a field");
      }
    } else if (end != FormEnd::kEsc) {
      const std::int16_t value = *field.number;
      const bool ranged = field.min_value < field.max_value;
      FUZZ_CHECK(value == 0 || !ranged || (value >= field.min_value && value <= field.max_value),
                 "an integer field finished out of its range: " + std::to_string(value));
    }
  }
}

void RunSendDialog(FuzzInput& input) {
  SendOptions options;
  options.destination = input.Bytes(input.Byte() % 40);
  const std::string name = input.Bytes(input.Byte() % 80);
  KeyScreen screen(input);
  const bool accepted = AskSendOptions(screen, name, options);
  FUZZ_CHECK(screen.open_windows() == 0, "the dialog closes its window");
  if (accepted) {
    FUZZ_CHECK(options.destination.size() > 2, "a destination of three characters at least");
    FUZZ_CHECK(options.type == "P" || options.type == "B", "the type is P or B");
    FUZZ_CHECK(options.chunk_size == 0 || (options.chunk_size >= 100 && options.chunk_size <= 32000),
               "the chunk size lies in its range");
  }
}

}  // namespace
}  // namespace vorrand

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorrand::fuzz::FuzzInput input(data, size);
  if ((input.Byte() & 1) != 0) {
    vorrand::RunSendDialog(input);
  } else {
    vorrand::RunMadeForm(input);
  }
  return 0;
}
