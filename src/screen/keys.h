#pragma once
// Keys as the PC keyboard gives them: an ordinary key is its character code;
// an extended key is code 0 followed by its scan code.

#include <cstdint>

namespace vorrand {

struct Key {
  unsigned char code = 0;  // the character; 0 for an extended key
  std::uint8_t scan = 0;   // the scan code of an extended key
  bool extended() const { return code == 0; }
  bool operator==(const Key&) const = default;
};

inline constexpr unsigned char kKeyBackspace = 8;
inline constexpr unsigned char kKeyTab = 9;
inline constexpr unsigned char kKeyEnter = 13;
inline constexpr unsigned char kKeyEsc = 27;
inline constexpr unsigned char kKeySpace = 32;

inline constexpr std::uint8_t kScanAltD = 32;
inline constexpr std::uint8_t kScanShiftTab = 15;
inline constexpr std::uint8_t kScanF1 = 59;
inline constexpr std::uint8_t kScanF2 = 60;
inline constexpr std::uint8_t kScanF3 = 61;
inline constexpr std::uint8_t kScanF4 = 62;
inline constexpr std::uint8_t kScanF5 = 63;
inline constexpr std::uint8_t kScanF6 = 64;
inline constexpr std::uint8_t kScanF7 = 65;
inline constexpr std::uint8_t kScanF8 = 66;
inline constexpr std::uint8_t kScanF9 = 67;
inline constexpr std::uint8_t kScanF10 = 68;
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanPgUp = 73;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanPgDn = 81;
inline constexpr std::uint8_t kScanIns = 82;
inline constexpr std::uint8_t kScanDel = 83;
inline constexpr std::uint8_t kScanCtrlLeft = 115;
inline constexpr std::uint8_t kScanCtrlRight = 116;

inline constexpr Key CharKey(unsigned char ch) { return Key{ch, 0}; }
inline constexpr Key ScanKey(std::uint8_t scan) { return Key{0, scan}; }

}  // namespace vorrand
