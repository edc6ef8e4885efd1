#include <string>
#include <utility>

#include "browser/browser.h"
#include "send/send.h"
#include "util/boxes.h"
#include "util/text.h"

namespace vorrand {

namespace {

constexpr int kLeft = 15, kTop = 8, kRight = 65, kBottom = 15;
constexpr int kInsideWidth = kRight - kLeft + 1;
// The columns between the two sides of the frame.
constexpr std::size_t kTitleRoom = kRight - kLeft - 1;
constexpr Colour kDialogColour{pc::kLightBlue, pc::kLightGrey};
constexpr Colour kSendTitleColour{pc::kBlink + pc::kRed, pc::kLightGrey};
constexpr Colour kLabelColour{pc::kBlack, pc::kLightGrey};
constexpr Colour kHintColour{pc::kRed, pc::kLightGrey};
constexpr Colour kActiveField{pc::kYellow, pc::kBlue};
constexpr Colour kInactiveField{pc::kWhite, pc::kBlue};
constexpr Colour kCheckMessage{pc::kWhite, pc::kBlue};

constexpr std::int16_t kMinChunk = 100;
constexpr std::int16_t kMaxChunk = 32000;

enum : int { kDestinationField = 0, kTypeField = 1, kChunkField = 2, kFieldCount = 3 };

// Writes `text` on `row`, centred between the dialog's columns.
void PutCentred(Screen& screen, int row, std::string_view text, Colour colour) {
  const int length = static_cast<int>(text.size());
  screen.Put(kLeft + (kInsideWidth - length) / 2, row, text, colour);
}

// A typed character becomes the type at once, upper-cased. P and B move on
// to the chunk size as Tab does, in insert mode only; any other character
// stays for the acceptance check to refuse.
FieldKeyAction TypeKey(unsigned char ch, std::string& edit_text, bool insert_mode) {
  const unsigned char upper = (ch >= 'a' && ch <= 'z') ? static_cast<unsigned char>(ch - 32) : ch;
  edit_text.assign(1, static_cast<char>(upper));
  if (insert_mode && (upper == 'P' || upper == 'B')) return FieldKeyAction::kNext;
  return FieldKeyAction::kHandled;
}

FormField DialogField(int column, int row, std::string picture, int index) {
  FormField field;
  field.column = column;
  field.row = row;
  field.picture = std::move(picture);
  const int forward = (index + 1) % kFieldCount;
  const int back = (index + kFieldCount - 1) % kFieldCount;
  field.next = forward;
  field.down = forward;
  field.ctrl_right = forward;
  field.previous = back;
  field.up = back;
  field.ctrl_left = back;
  return field;
}

// "NAME sent to DESTINATION", a long name shortened so that the whole
// destination shows.
std::string SentNotice(std::string_view name, std::string_view destination) {
  constexpr std::string_view kSentTo = " sent to ";
  const std::size_t rest = kSentTo.size() + destination.size();
  const std::size_t room = kNoticeRoom > rest ? kNoticeRoom - rest : 0;
  return ShortenText(name, room) + std::string(kSentTo) + std::string(destination);
}

bool Acceptable(const SendOptions& options) {
  return options.destination.size() > 2 && (options.type == "P" || options.type == "B");
}

}  // namespace

bool AskSendOptions(Screen& screen, std::string_view name, SendOptions& options) {
  const bool opened = screen.OpenWindow(kLeft, kTop, kRight, kBottom);
  DrawBox(screen, kLeft, kTop, kRight, kBottom, FrameStyle::kDouble, kDialogColour);
  // A name in its long host spelling gives way in its middle, so that the
  // title stays inside the frame and still says what it does.
  constexpr std::string_view kTitleStart = "Sending: ", kTitleEnd = " using 7PLUS";
  const std::string title = std::string(kTitleStart) +
                            ShortenText(name, kTitleRoom - kTitleStart.size() - kTitleEnd.size()) +
                            std::string(kTitleEnd);
  PutCentred(screen, 10, title, kSendTitleColour);
  screen.Put(17, 12, "Send to:", kLabelColour);
  screen.Put(17, 13, "[P]rivate/[B]ulletin:", kLabelColour);
  screen.Put(41, 13, "Chunk Size :", kLabelColour);
  PutCentred(screen, kBottom, "[ Press F10 to send - ESC to cancel ]", kHintColour);

  FormSpec spec;
  spec.fields.push_back(DialogField(26, 12, std::string(30, '!'), kDestinationField));
  spec.fields.back().text = &options.destination;
  spec.fields.push_back(DialogField(39, 13, "!", kTypeField));
  spec.fields.back().text = &options.type;
  spec.fields.back().on_char = TypeKey;
  spec.fields.push_back(DialogField(54, 13, "######", kChunkField));
  spec.fields.back().number = &options.chunk_size;
  spec.fields.back().min_value = kMinChunk;
  spec.fields.back().max_value = kMaxChunk;
  spec.active = kActiveField;
  spec.inactive = kInactiveField;
  spec.message = kCheckMessage;
  spec.enter_finishes = false;

  // The form runs again, from the destination and with the values as left,
  // until they can address a message.
  bool accepted = false;
  for (;;) {
    spec.start_field = kDestinationField;
    if (screen.RunForm(spec) == FormEnd::kEsc) break;
    if (Acceptable(options)) {
      accepted = true;
      break;
    }
  }
  if (opened) screen.CloseWindow();
  return accepted;
}

PostResult SendFile(Screen& screen, Dos& dos, const PostTarget& target, SendOptions& options,
                    const ViewState& view, std::string_view name) {
  CursorBarOff(screen, view);
  if (!AskSendOptions(screen, name, options)) return PostResult::kFailed;
  return PostFile(screen, dos, target, options, name);
}

void SendCommand(Screen& screen, Dos& dos, const PostTarget& target, SendOptions& options,
                 ViewState& view, DirList& list) {
  if (view.tagged_count == 0) {
    const DirEntry* entry = view.CursorEntry();
    if (entry == nullptr || entry->data.is_directory()) return;
    const std::string name = entry->data.name;
    if (SendFile(screen, dos, target, options, view, name) == PostResult::kPosted) {
      TimedNotice(screen, SentNotice(name, options.destination), kNoticeMs);
    }
    return;
  }
  // Each tagged file gets its own dialog; Esc skips only the file it closes.
  for (DirEntry* entry = list.FirstEntry(); entry != nullptr; entry = entry->next) {
    if (entry->tagged == 0 || entry->data.is_directory()) continue;
    const std::string name = entry->data.name;
    if (SendFile(screen, dos, target, options, view, name) != PostResult::kPosted) continue;
    TimedNotice(screen, SentNotice(name, options.destination), kNoticeMs);
    entry->tagged = 0;
    --view.tagged_count;
  }
}

}  // namespace vorrand
