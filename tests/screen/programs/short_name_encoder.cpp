// A stand-in for the 7PLUS encoder that names its output files as 7PLUS
// does on a file system of 8.3 names: the input's name up to its first "."
// cut to 8 characters, lower case, blanks as "_". A file that fits one part
// (the "-sb" size in bytes) becomes NAME.7pl; a larger one NAME.p01, NAME.p02,
// ... with the part number in hexadecimal (p09, p0a, ...). Each part holds
// a head line and the end line "/EX".

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 4) return 1;
  const std::string input = fs::path(argv[1]).filename().string();
  std::string short_name;
  for (const char ch : input.substr(0, input.find('.')).substr(0, 8)) {
    short_name += ch == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  std::error_code error;
  const std::uintmax_t size = fs::file_size(argv[1], error);
  const std::uintmax_t part_size = std::strtoul(argv[3], nullptr, 10);
  if (error || part_size == 0) return 1;
  const std::uintmax_t parts = size == 0 ? 1 : (size + part_size - 1) / part_size;
  for (std::uintmax_t part = 1; part <= parts; ++part) {
    char extension[8];
    if (parts == 1) {
      std::snprintf(extension, sizeof extension, "7pl");
    } else {
      std::snprintf(extension, sizeof extension, "p%02jx", part);
    }
    char head[128];
    std::snprintf(head, sizeof head, " go_7+. %03ju of %03ju %s.%s\r\n", part, parts,
                  short_name.c_str(), extension);
    std::ofstream(short_name + "." + extension, std::ios::binary) << head << "/EX\r\n";
  }
  return 0;
}
