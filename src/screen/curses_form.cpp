// The curses form library as the engine of the terminal screen's forms.
//
// Every field of the form is a one-row library field on a form posted to a
// window that is never refreshed: the kit's cells stay the only thing the
// terminal shows, and the kit draws the field from the text and cursor read
// back here. A field is one position wider than its picture, so that the
// cursor can stand just after a full field as the kit shows it, and it may
// grow, so that a start value longer than the field is held whole.
//
// The library keeps characters, not bytes: each CP437 byte goes in as its
// Unicode glyph and comes back through UnicodeToCp437. The library converts
// between characters and bytes in the locale of the calling thread, so every
// call here runs under a UTF-8 locale of this thread alone, whatever the
// terminal's. Whether a curses screen holds characters beyond ASCII is
// settled once, by the process's locale when the screen is made: on the
// screen of a terminal in the C locale the library turns every glyph into
// "M-x" and "^X" cells and the text read back is garbage. So the form lives
// on a screen of its own, made under a UTF-8 locale and writing to
// /dev/null, which each call selects for its duration; the hidden window
// needs no terminal that can show the glyphs.
//
// The library's buffer pads a field with blanks, so the text's length is
// kept here: blanks the user typed at the end stay part of the text.

#include <locale.h>
#include <ncursesw/curses.h>
#include <ncursesw/form.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dos/cp437.h"
#include "screen/form_engine.h"

namespace vorrand {
namespace {

constexpr const char* kUnicodeLocales[] = {"C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8"};

locale_t OpenUnicodeLocale() {
  for (const char* name : kUnicodeLocales) {
    if (locale_t found = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr))) return found;
  }
  return static_cast<locale_t>(nullptr);
}

// The curses screen that the forms' fields live on, made on first use; nullptr
// when it cannot be made. The terminal types tried are in every ncurses
// installation; the screen is resized to the kit's so that any field fits.
SCREEN* FormScreen() {
  static SCREEN* const screen = [] {
    const char* current = setlocale(LC_CTYPE, nullptr);
    const std::string saved = current != nullptr ? current : "C";
    bool unicode = false;
    for (const char* name : kUnicodeLocales) {
      if (setlocale(LC_CTYPE, name) != nullptr) {
        unicode = true;
        break;
      }
    }
    SCREEN* made = nullptr;
    FILE* out = unicode ? std::fopen("/dev/null", "w") : nullptr;
    FILE* in = unicode ? std::fopen("/dev/null", "r") : nullptr;
    if (out != nullptr && in != nullptr) {
      // set_term gives the current screen: the terminal's, which stays current.
      SCREEN* const was = set_term(nullptr);
      set_term(was);
      for (const char* type : {"vt100", "ansi", "dumb"}) {
        made = newterm(type, out, in);
        if (made != nullptr) break;
      }
      if (made != nullptr) resizeterm(kScreenRows, kScreenColumns);
      set_term(was);  // newterm made its screen the current one
    }
    if (made == nullptr) {
      if (out != nullptr) std::fclose(out);
      if (in != nullptr) std::fclose(in);
    }
    setlocale(LC_CTYPE, saved.c_str());
    return made;
  }();
  return screen;
}

// The thread's locale is `locale`, and the form screen the current curses
// screen, while this lives.
class LocaleScope {
 public:
  explicit LocaleScope(locale_t locale)
      : old_(uselocale(locale)), old_screen_(set_term(FormScreen())) {}
  ~LocaleScope() {
    set_term(old_screen_);
    uselocale(old_);
  }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

 private:
  locale_t old_;
  SCREEN* old_screen_;
};

class CursesFieldEngine final : public FieldEngine {
 public:
  ~CursesFieldEngine() override {
    if (locale_ == static_cast<locale_t>(nullptr)) return;
    {
      const LocaleScope scope(locale_);
      if (form_ != nullptr) {
        unpost_form(form_);
        free_form(form_);
      }
      for (FIELD* field : fields_) {
        if (field != nullptr) free_field(field);
      }
      if (window_ != nullptr) delwin(window_);
    }
    freelocale(locale_);
  }

  bool Open(const FormSpec& spec) {
    if (FormScreen() == nullptr) return false;
    locale_ = OpenUnicodeLocale();
    if (locale_ == static_cast<locale_t>(nullptr)) return false;
    const LocaleScope scope(locale_);
    window_ = newwin(kScreenRows, kScreenColumns, 0, 0);
    if (window_ == nullptr) return false;
    for (const FormField& spec_field : spec.fields) {
      const int columns = static_cast<int>(spec_field.picture.size()) + 1;
      if (columns > kScreenColumns) return false;
      const int row = std::clamp(spec_field.row - 1, 0, kScreenRows - 1);
      const int column = std::clamp(spec_field.column - 1, 0, kScreenColumns - columns);
      FIELD* field = new_field(1, columns, row, column, 0, 0);
      fields_.push_back(field);
      if (field == nullptr) return false;
      field_opts_off(field, O_STATIC | O_AUTOSKIP | O_BLANK | O_WRAP);
      set_max_field(field, 0);
    }
    fields_.push_back(nullptr);
    form_ = new_form(fields_.data());
    if (form_ == nullptr) return false;
    form_opts_off(form_, O_NL_OVERLOAD | O_BS_OVERLOAD);
    set_form_win(form_, window_);
    set_form_sub(form_, window_);
    return post_form(form_) == E_OK;
  }

  void Load(int index, const std::string& text) override {
    const LocaleScope scope(locale_);
    set_current_field(form_, fields_[static_cast<std::size_t>(index)]);
    Set(text, text.size());
  }

  void Replace(const std::string& text, std::size_t pos) override {
    const LocaleScope scope(locale_);
    Set(text, pos);
  }

  void Left() override { Drive(REQ_PREV_CHAR); }
  void Right() override { Drive(REQ_NEXT_CHAR); }

  void Home() override {
    const LocaleScope scope(locale_);
    MoveTo(0);
    ReadBack();
  }

  void End() override {
    const LocaleScope scope(locale_);
    MoveTo(length_);
    ReadBack();
  }

  void DeletePrevious() override {
    --length_;
    Drive(REQ_DEL_PREV);
  }

  void DeleteHere() override {
    --length_;
    Drive(REQ_DEL_CHAR);
  }

  void Clear() override {
    length_ = 0;
    Drive(REQ_CLR_FIELD);
  }

  void Type(unsigned char ch) override {
    if (insert_ || pos_ >= length_) ++length_;
    const LocaleScope scope(locale_);
    form_driver_w(form_, OK, static_cast<wchar_t>(Cp437ToUnicode(ch)));
    ReadBack();
  }

  void SetInsertMode(bool insert) override {
    insert_ = insert;
    Drive(insert ? REQ_INS_MODE : REQ_OVL_MODE);
  }

  void Leave() override { Drive(REQ_VALIDATION); }

  const std::string& Text() const override { return text_; }
  std::size_t Position() const override { return pos_; }

 private:
  void Drive(int request) {
    const LocaleScope scope(locale_);
    form_driver_w(form_, KEY_CODE_YES, static_cast<wchar_t>(request));
    ReadBack();
  }

  // The current field holds `text`, the cursor at `pos`. One blank more
  // than the text makes a growing field wide enough for the cursor after it.
  void Set(const std::string& text, std::size_t pos) {
    length_ = text.size();
    const std::string glyphs = Cp437ToUtf8(text) + ' ';
    set_field_buffer(current_field(form_), 0, glyphs.c_str());
    MoveTo(std::min(pos, length_));
    ReadBack();
  }

  // The cursor to `pos` of the text. The library's own start and end of
  // field skip the blanks at the text's ends, which here are text: the
  // cursor steps from its start or end instead.
  void MoveTo(std::size_t pos) {
    form_driver_w(form_, KEY_CODE_YES, REQ_BEG_FIELD);
    while (form_->curcol > 0) {
      if (form_driver_w(form_, KEY_CODE_YES, REQ_PREV_CHAR) != E_OK) break;
    }
    for (std::size_t step = 0; step < pos; ++step) {
      form_driver_w(form_, KEY_CODE_YES, REQ_NEXT_CHAR);
    }
  }

  // The current field's text and cursor as the library holds them.
  void ReadBack() {
    form_driver_w(form_, KEY_CODE_YES, REQ_VALIDATION);
    const char* buffer = field_buffer(current_field(form_), 0);
    text_ = Utf8ToCp437(buffer != nullptr ? buffer : "");
    text_.resize(length_, ' ');
    pos_ = static_cast<std::size_t>(std::max(form_->curcol, 0));
  }

  locale_t locale_ = static_cast<locale_t>(nullptr);
  WINDOW* window_ = nullptr;
  std::vector<FIELD*> fields_;
  FORM* form_ = nullptr;
  std::string text_;
  std::size_t length_ = 0;
  std::size_t pos_ = 0;
  bool insert_ = true;
};

}  // namespace

std::unique_ptr<FieldEngine> OpenCursesFieldEngine(const FormSpec& spec) {
  auto engine = std::make_unique<CursesFieldEngine>();
  if (spec.fields.empty() || !engine->Open(spec)) return nullptr;
  return engine;
}

}  // namespace vorrand
