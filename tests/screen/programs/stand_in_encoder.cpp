// A stand-in for the 7PLUS encoder, for the tests of the send command. Placed
// in (or linked into) a test BBS's directory as 7PLUS.EXE, it is driven by
// files beside it:
//   encoder_out/       each file EXT in it becomes BASE.EXT in the current
//                      directory with the same bytes (BASE: the first
//                      argument's file name up to its first "."); a file
//                      named =NAME is written as NAME. Without the folder it
//                      writes BASE.7PL of two lines, the last "/EX".
//   encoder_exit       optional: the exit code to end with.
//   encoder_pause      optional: when it exists, the encoder, its output
//                      files written, writes "ENCODER RUNNING" to the
//                      terminal and waits for a line typed there.
// It appends one line to encoder_args for each run: its arguments joined by
// "|", and writes its working directory to encoder_cwd.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path home = fs::path(argv[0]).parent_path();
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += '|';
    joined += argv[i];
  }
  std::ofstream(home / "encoder_args", std::ios::app) << joined << "\n";
  std::error_code error;
  WriteAll(home / "encoder_cwd", fs::current_path(error).string());

  const std::string input = argc > 1 ? fs::path(argv[1]).filename().string() : "NONAME";
  const std::string base = input.substr(0, input.find('.'));
  const fs::path outputs = home / "encoder_out";
  if (fs::is_directory(outputs, error)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(outputs, error)) {
      const std::string name = entry.path().filename().string();
      const std::string target = name[0] == '=' ? name.substr(1) : base + "." + name;
      WriteAll(target, ReadAll(entry.path()));
    }
  } else {
    WriteAll(base + ".7PL", " go_7+. 001 of 001 " + input + "\r\n/EX\r\n");
  }

  if (fs::exists(home / "encoder_pause", error)) {
    std::cout << "ENCODER RUNNING" << std::endl;
    std::string line;
    std::getline(std::cin, line);
  }

  int code = 0;
  std::istringstream(ReadAll(home / "encoder_exit")) >> code;
  return code;
}
