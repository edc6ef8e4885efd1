#pragma once
// A screen that draws nothing, for benchmarks: the notices of the measured
// operations cost only the calls themselves.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "screen/screen.h"

namespace vorrand::bench {

class NullScreen : public Screen {
 public:
  void WriteLine(std::string_view) override {}
  void EndFullScreen() override {}
  void Put(int, int, std::string_view, Colour) override {}
  void Fill(int, int, int, unsigned char, Colour) override {}
  void Recolour(int, int, int, Colour) override {}
  void Clear(Colour) override {}
  Cell At(int, int) const override { return Cell{}; }
  bool OpenWindow(int, int, int, int) override { return true; }
  void CloseWindow() override {}
  void SaveScreen(int) override {}
  void RestoreScreen(int) override {}
  void SetCursor(int, int) override {}
  int CursorColumn() const override { return 1; }
  int CursorRow() const override { return 1; }
  void SetCursorShape(CursorShape) override {}
  CursorShape GetCursorShape() const override { return CursorShape::kHidden; }
  Key ReadKey() override { return CharKey(kKeyEsc); }
  std::optional<Key> ReadKeyWithin(int) override { return std::nullopt; }
  void PlayTones(std::span<const Tone>) override {}
  void Delay(int) override {}
  bool IsMonochrome() const override { return false; }
  FormEnd RunForm(FormSpec&) override { return FormEnd::kEsc; }
  void SuspendForChild() override {}
  void ResumeAfterChild() override {}
};

// A screen that draws nothing and answers the copy and move destination
// dialog with `destination`.
class AnsweringScreen : public NullScreen {
 public:
  explicit AnsweringScreen(std::string destination) : destination_(std::move(destination)) {}
  FormEnd RunForm(FormSpec& spec) override {
    *spec.fields[0].text = destination_;
    return FormEnd::kEnter;
  }

 private:
  std::string destination_;
};

}  // namespace vorrand::bench
