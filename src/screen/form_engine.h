// The field-editing engine under an input form (screen_form.cpp): it holds
// the text of the field with the cursor and the cursor's place in it, and
// carries out the editing steps that the form has already allowed. The
// kit's own engine edits a string; the terminal screen's engine drives the
// curses form library (curses_form.cpp).

#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "screen/screen.h"

namespace vorrand {

class FieldEngine {
 public:
  virtual ~FieldEngine() = default;

  // Field `index` of the form gets the cursor, holding `text` (CP437), the
  // cursor just after its end.
  virtual void Load(int index, const std::string& text) = 0;
  // The text changed as a whole (a field's own key hook), the cursor at `pos`.
  virtual void Replace(const std::string& text, std::size_t pos) = 0;

  // Each step below is asked for only where the form allows it: Left with
  // the cursor past the start, Right and DeleteHere before the end,
  // DeletePrevious past the start, Type where the picture has room.
  virtual void Left() = 0;
  virtual void Right() = 0;
  virtual void Home() = 0;
  virtual void End() = 0;
  virtual void DeletePrevious() = 0;
  virtual void DeleteHere() = 0;
  virtual void Clear() = 0;
  // Inserts `ch` at the cursor in insert mode, else writes over the character
  // there (or adds it at the end); the cursor moves past it.
  virtual void Type(unsigned char ch) = 0;
  virtual void SetInsertMode(bool insert) = 0;
  // The cursor leaves the field (its text is being checked and stored).
  virtual void Leave() {}

  virtual const std::string& Text() const = 0;
  virtual std::size_t Position() const = 0;
};

// Runs `spec` on `screen` as RunFormOnScreen does, with `engine` editing
// the fields.
FormEnd RunFormWithEngine(Screen& screen, FormSpec& spec, FieldEngine& engine);

// The curses form library as an engine for `spec`, on a hidden window of the
// current curses screen; nullptr when the library cannot hold the form's
// fields or the CP437 glyphs. Curses must be started.
std::unique_ptr<FieldEngine> OpenCursesFieldEngine(const FormSpec& spec);

}  // namespace vorrand
