// Input forms over any Screen: one edit text per form (the field with the
// cursor), written back to its variable when the cursor leaves the field or
// the finish key ends the form.
//
// The kit runs the form: it reads the keys, decides what each may do (the
// picture's characters and upper-casing, no character added to a full field
// or to a start value longer than the field, a field's own key hook, the
// neighbour fields, the finish key and Esc), checks and stores integer
// fields with their message on row 24, and draws every field on its cells,
// unfilled positions as middle dots, a field that holds more than its
// positions scrolled to the cursor, and the cursor and its shape. The
// editing itself is a FieldEngine's (form_engine.h): on the terminal screen
// the curses form library holds the field with the cursor and carries out
// the characters, cursor moves, deletions and the insert mode, and the kit
// reads its text and cursor back after each key; any other Screen gets the
// kit's own string engine below.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "screen/form_engine.h"
#include "screen/screen.h"

namespace vorrand {
namespace {

constexpr unsigned char kUnfilled = 250;  // middle dot
constexpr int kMessageRow = 24;
constexpr Tone kRefusal[] = {{750, 150}};

enum class NumberCheck : std::uint8_t { kOk, kNotWhole, kOutOfRange };

struct ParsedNumber {
  NumberCheck check = NumberCheck::kOk;
  std::int16_t value = 0;
};

// An optional '-' and at least one digit, nothing else; the empty text is 0.
ParsedNumber ParseNumber(const std::string& text, std::int16_t min_value, std::int16_t max_value) {
  if (text.empty()) return {};
  std::size_t at = text[0] == '-' ? 1 : 0;
  if (at == text.size()) return {NumberCheck::kNotWhole, 0};
  long long magnitude = 0;
  for (; at < text.size(); ++at) {
    const char ch = text[at];
    if (ch < '0' || ch > '9') return {NumberCheck::kNotWhole, 0};
    // Past 32768 the exact value no longer matters, only that it is too big.
    magnitude = std::min<long long>(magnitude * 10 + (ch - '0'), 1000000);
  }
  const long long value = text[0] == '-' ? -magnitude : magnitude;
  const bool ranged = min_value < max_value;
  const long long low = ranged ? min_value : INT16_MIN;
  const long long high = ranged ? max_value : INT16_MAX;
  if (value < low || value > high) return {NumberCheck::kOutOfRange, 0};
  return {NumberCheck::kOk, static_cast<std::int16_t>(value)};
}

bool TakenByNumberPicture(unsigned char ch) {
  return (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == 'E' || ch == 'e';
}

// The kit's own engine: the text in a string.
class StringEngine final : public FieldEngine {
 public:
  void Load(int, const std::string& text) override {
    text_ = text;
    pos_ = text_.size();
  }
  void Replace(const std::string& text, std::size_t pos) override {
    text_ = text;
    pos_ = std::min(pos, text_.size());
  }
  void Left() override { --pos_; }
  void Right() override { ++pos_; }
  void Home() override { pos_ = 0; }
  void End() override { pos_ = text_.size(); }
  void DeletePrevious() override { text_.erase(--pos_, 1); }
  void DeleteHere() override { text_.erase(pos_, 1); }
  void Clear() override {
    text_.clear();
    pos_ = 0;
  }
  void Type(unsigned char ch) override {
    if (insert_ || pos_ >= text_.size()) {
      text_.insert(pos_, 1, static_cast<char>(ch));
    } else {
      text_[pos_] = static_cast<char>(ch);
    }
    ++pos_;
  }
  void SetInsertMode(bool insert) override { insert_ = insert; }
  const std::string& Text() const override { return text_; }
  std::size_t Position() const override { return pos_; }

 private:
  std::string text_;
  std::size_t pos_ = 0;
  bool insert_ = true;
};

class FormRun {
 public:
  FormRun(Screen& screen, FormSpec& spec, FieldEngine& engine)
      : screen_(screen), spec_(spec), engine_(engine) {}

  FormEnd Run() {
    const int old_column = screen_.CursorColumn();
    const int old_row = screen_.CursorRow();
    const CursorShape old_shape = screen_.GetCursorShape();
    const int count = static_cast<int>(spec_.fields.size());
    current_ = std::clamp(spec_.start_field, 0, count - 1);
    engine_.SetInsertMode(insert_);
    Load();
    for (int index = 0; index < count; ++index) Draw(index);
    const FormEnd end = Loop();
    // The field the form ended in shows its variable as the others do.
    const int ended_in = current_;
    current_ = -1;
    Draw(ended_in);
    screen_.SetCursor(old_column, old_row);
    screen_.SetCursorShape(old_shape);
    return end;
  }

 private:
  FormField& Field() { return spec_.fields[static_cast<std::size_t>(current_)]; }
  std::size_t Width() { return Field().picture.size(); }
  // The most characters the field with the cursor takes.
  std::size_t Capacity() { return std::max(Width(), Field().max_length); }

  // The next key. Where F10 finishes the form, Esc 0 stands for it on
  // terminals that keep F10.
  Key ReadFormKey() {
    return spec_.enter_finishes ? screen_.ReadKey() : ReadKeyJoiningEscDigit(screen_);
  }

  FormEnd Loop() {
    for (;;) {
      PlaceCursor();
      const Key key = ReadFormKey();
      if (key.extended()) {
        if (key.scan == kScanF10 && !spec_.enter_finishes) {
          if (CheckAndStore()) return FormEnd::kF10;
          continue;
        }
        Extended(key.scan);
        continue;
      }
      switch (key.code) {
        case kKeyEsc:
          return FormEnd::kEsc;
        case kKeyEnter:
          if (spec_.enter_finishes) {
            if (CheckAndStore()) return FormEnd::kEnter;
          } else {
            MoveTo(Field().next);
          }
          break;
        case kKeyTab:
          MoveTo(Field().next);
          break;
        case kKeyBackspace:
          if (engine_.Position() > 0) {
            engine_.DeletePrevious();
            Draw(current_);
          }
          break;
        default:
          if (key.code >= kKeySpace) {
            Type(key.code);
          } else {
            Refuse();
          }
      }
    }
  }

  void Extended(std::uint8_t scan) {
    switch (scan) {
      case kScanLeft:
        if (engine_.Position() > 0) engine_.Left();
        break;
      case kScanRight:
        if (engine_.Position() < engine_.Text().size()) engine_.Right();
        break;
      case kScanHome:
        engine_.Home();
        break;
      case kScanEnd:
        engine_.End();
        break;
      case kScanDel:
        if (engine_.Position() < engine_.Text().size()) {
          engine_.DeleteHere();
          Draw(current_);
        }
        break;
      case kScanAltD:
        engine_.Clear();
        Draw(current_);
        break;
      case kScanIns:
        insert_ = !insert_;
        engine_.SetInsertMode(insert_);
        break;
      case kScanUp:
        MoveTo(Field().up);
        break;
      case kScanDown:
        MoveTo(Field().down);
        break;
      case kScanCtrlLeft:
        MoveTo(Field().ctrl_left);
        break;
      case kScanCtrlRight:
        MoveTo(Field().ctrl_right);
        break;
      case kScanShiftTab:
        MoveTo(Field().previous);
        break;
      default:
        Refuse();
    }
  }

  void Type(unsigned char ch) {
    FormField& field = Field();
    if (field.on_char) {
      std::string edit = engine_.Text();
      const FieldKeyAction action = field.on_char(ch, edit, insert_);
      if (action != FieldKeyAction::kDefault) {
        const std::size_t old_size = engine_.Text().size();
        std::size_t pos = engine_.Position();
        if (edit.size() > old_size) pos += edit.size() - old_size;
        engine_.Replace(edit, std::min(pos, edit.size()));
        Draw(current_);
        if (action == FieldKeyAction::kNext) MoveTo(field.next);
        return;
      }
    }
    const std::size_t width = Width();
    if (width == 0) return Refuse();
    const std::size_t pos = engine_.Position();
    const char picture = field.picture[std::min(pos, width - 1)];
    if (picture == '!' && ch >= 'a' && ch <= 'z') ch = static_cast<unsigned char>(ch - 'a' + 'A');
    if (picture == '#' && !TakenByNumberPicture(ch)) return Refuse();
    if ((insert_ || pos >= engine_.Text().size()) && engine_.Text().size() >= Capacity()) {
      return Refuse();
    }
    engine_.Type(ch);
    Draw(current_);
  }

  // Leaves the field for `target` when its check passes; -1, the field itself
  // or an index outside the form keeps the cursor where it is.
  void MoveTo(int target) {
    if (target < 0 || target >= static_cast<int>(spec_.fields.size()) || target == current_) return;
    if (!CheckAndStore()) return;
    const int left = current_;
    current_ = target;
    Draw(left);
    Load();
    Draw(current_);
  }

  // Checks the field with the cursor and writes it back; false (after the
  // message) when an integer field holds no acceptable number.
  bool CheckAndStore() {
    engine_.Leave();
    FormField& field = Field();
    if (field.number == nullptr) {
      if (field.text != nullptr) *field.text = engine_.Text();
      return true;
    }
    const ParsedNumber parsed = ParseNumber(engine_.Text(), field.min_value, field.max_value);
    if (parsed.check == NumberCheck::kOk) {
      *field.number = parsed.value;
      return true;
    }
    const bool ranged = field.min_value < field.max_value;
    const std::string low = std::to_string(ranged ? field.min_value : INT16_MIN);
    const std::string high = std::to_string(ranged ? field.max_value : INT16_MAX);
    screen_.PlayTones(kRefusal);
    const Key key = ShowMessage(parsed.check == NumberCheck::kNotWhole
                                    ? "Invalid number - press any key ... and make correction!"
                                    : "Error value must be in the range " + low + " to " + high +
                                          " - press any key & correct");
    if (key == CharKey(kKeyEsc)) {
      Load();
      Draw(current_);
    }
    return false;
  }

  // The message centred in 80 blanks on row 24 until a key; the row then
  // shows again what it showed. Gives the key. Where F10 finishes the form,
  // Esc 0 is read as F10 here too, so that the 0 of an Esc 0 typed to
  // finish again never lands in the field.
  Key ShowMessage(const std::string& text) {
    std::vector<Cell> saved;
    for (int column = 1; column <= kScreenColumns; ++column) {
      saved.push_back(screen_.At(column, kMessageRow));
    }
    const int length = std::min<int>(static_cast<int>(text.size()), kScreenColumns);
    const int left = (kScreenColumns - length) / 2;
    std::string line(static_cast<std::size_t>(left), ' ');
    line += text.substr(0, static_cast<std::size_t>(length));
    line.resize(kScreenColumns, ' ');
    screen_.Put(1, kMessageRow, line, spec_.message);
    PlaceCursor();
    const Key key = ReadFormKey();
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = saved[static_cast<std::size_t>(column - 1)];
      screen_.Fill(column, kMessageRow, 1, cell.ch, cell.colour);
    }
    return key;
  }

  void Refuse() { screen_.PlayTones(kRefusal); }

  // The variable's value as the field shows it: an integer 0 shows empty.
  std::string StoredText(int index) {
    const FormField& field = spec_.fields[static_cast<std::size_t>(index)];
    if (field.number != nullptr) return *field.number == 0 ? "" : std::to_string(*field.number);
    return field.text != nullptr ? *field.text : std::string();
  }

  void Load() {
    engine_.Load(current_, StoredText(current_));
    scroll_ = 0;
  }

  // A scrolling field with the cursor shows its text from `scroll_`: as far
  // on as keeps the cursor in its positions or just after them, and no
  // further than fills them.
  void Scroll() {
    const FormField& field = Field();
    const std::size_t width = field.picture.size();
    if (field.max_length <= width) {
      scroll_ = 0;
      return;
    }
    const std::size_t size = engine_.Text().size();
    const std::size_t pos = engine_.Position();
    scroll_ = std::min(scroll_, size > width ? size - width : 0);
    if (pos < scroll_) scroll_ = pos;
    if (pos > scroll_ + width) scroll_ = pos - width;
  }

  void Draw(int index) {
    const FormField& field = spec_.fields[static_cast<std::size_t>(index)];
    std::string text = StoredText(index);
    if (index == current_) {
      Scroll();
      text = engine_.Text().substr(std::min(scroll_, engine_.Text().size()));
    }
    std::string shown(field.picture.size(), static_cast<char>(kUnfilled));
    std::copy_n(text.begin(), std::min(text.size(), shown.size()), shown.begin());
    screen_.Put(field.column, field.row, shown, index == current_ ? spec_.active : spec_.inactive);
  }

  void PlaceCursor() {
    const FormField& field = Field();
    // The cursor keys move without a redraw: the view follows first.
    const std::size_t scrolled = scroll_;
    Scroll();
    if (scroll_ != scrolled) Draw(current_);
    const std::size_t pos = engine_.Position() - std::min(scroll_, engine_.Position());
    const int offset = static_cast<int>(std::min(pos, field.picture.size()));
    screen_.SetCursor(std::min(field.column + offset, kScreenColumns), field.row);
    screen_.SetCursorShape(insert_ ? CursorShape::kNormal : CursorShape::kBlock);
  }

  Screen& screen_;
  FormSpec& spec_;
  FieldEngine& engine_;
  int current_ = 0;
  bool insert_ = true;
  std::size_t scroll_ = 0;  // the first character shown of a scrolling field
};

}  // namespace

FormEnd RunFormWithEngine(Screen& screen, FormSpec& spec, FieldEngine& engine) {
  if (spec.fields.empty()) return FormEnd::kEsc;
  return FormRun(screen, spec, engine).Run();
}

FormEnd RunFormOnScreen(Screen& screen, FormSpec& spec) {
  StringEngine engine;
  return RunFormWithEngine(screen, spec, engine);
}

Key ReadKeyJoiningEscDigit(Screen& screen) {
  const Key key = screen.ReadKey();
  if (key != CharKey(kKeyEsc)) return key;
  const std::optional<Key> after = screen.ReadKeyWithin(kEscDigitMs);
  if (!after) return key;
  if (!after->extended() && after->code >= '0' && after->code <= '9') {
    return ScanKey(after->code == '0' ? kScanF10
                                      : static_cast<std::uint8_t>(kScanF1 + (after->code - '1')));
  }
  screen.UnreadKey(*after);
  return key;
}

FormSpec OneFieldForm(int column, int row, std::string picture, std::string& text, Colour active,
                      Colour inactive, Colour message) {
  FormSpec spec;
  FormField field;
  field.column = column;
  field.row = row;
  field.picture = std::move(picture);
  field.text = &text;
  spec.fields.push_back(std::move(field));
  spec.active = active;
  spec.inactive = inactive;
  spec.message = message;
  spec.enter_finishes = true;
  return spec;
}

}  // namespace vorrand
