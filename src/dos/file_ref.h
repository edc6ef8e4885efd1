#pragma once
// A file the program is told of, named one of two ways:
// - by DOS path on the drives ("C:\FBB\YAPPLBL.SYS"), resolved as every DOS
//   path is (dos.h): a new last component is made in the spelling given;
// - by host path (a file a host configuration names, LinFBB's fbb.conf): an
//   absolute path in the host's own spelling, used exactly as written, on a
//   drive or not, and a new file gets exactly that spelling.
// Code above the DOS layer holds a FileRef and never asks which of the two it
// is: it calls the operations below, which give the outcomes the Dos calls of
// the same names give for a DOS path.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "dos/dos.h"

namespace vorrand {

class FileRef {
 public:
  // No file: a DOS path that is empty, which names nothing.
  FileRef() = default;

  // The file at DOS path `dos_path` on the drives.
  static FileRef OnDrives(std::string dos_path) {
    FileRef file;
    file.dos_path_ = std::move(dos_path);
    return file;
  }
  // The file at host path `host_path`, exactly as spelled.
  static FileRef OnHost(HostFilePath host_path) {
    FileRef file;
    file.host_path_ = std::move(host_path);
    return file;
  }

  // The text that messages show: the DOS path, or the host path in CP437.
  std::string Shown() const { return host_path_ ? Dos::ShownPath(*host_path_) : dos_path_; }

  // The same file with the extension of its last component replaced by
  // `extension` (which holds its dot), or `extension` appended when it has
  // none: "C:\FBB\MAIL.IN" with ".LCK" is "C:\FBB\MAIL.LCK", /a/mail.in with
  // ".lck" is /a/mail.lck.
  FileRef WithExtension(std::string_view extension) const {
    if (host_path_) return OnHost(HostFilePath{Replaced(host_path_->path, "/", extension)});
    return OnDrives(Replaced(dos_path_, "\\/:", extension));
  }

  [[nodiscard]] DosResult<DosFile> Open(Dos& dos, bool write) const {
    return host_path_ ? Dos::Open(*host_path_, write) : dos.Open(dos_path_, write);
  }
  [[nodiscard]] DosResult<DosFile> CreateNew(Dos& dos) const {
    return host_path_ ? Dos::CreateNew(*host_path_) : dos.CreateNew(dos_path_);
  }
  [[nodiscard]] DosResult<DosFile> AppendText(Dos& dos) const {
    return host_path_ ? Dos::AppendText(*host_path_) : dos.AppendText(dos_path_);
  }
  [[nodiscard]] DosResult<DosReplacement> BeginReplace(Dos& dos) const {
    return host_path_ ? Dos::BeginReplace(*host_path_) : dos.BeginReplace(dos_path_);
  }
  [[nodiscard]] ReplaceProblem CheckReplace(Dos& dos) const {
    return host_path_ ? dos.CheckReplace(*host_path_) : dos.CheckReplace(dos_path_);
  }
  // Removes the left-over replacements of the directory that holds the file
  // (see Dos::RemoveLeftOverReplacements).
  [[nodiscard]] DosResult<int> RemoveLeftOverReplacementsBeside(Dos& dos) const {
    if (host_path_) {
      const std::string& host = host_path_->path;
      const std::size_t slash = host.rfind('/');
      return Dos::RemoveLeftOverReplacements(
          HostFilePath{slash == 0 ? std::string("/") : host.substr(0, slash)});
    }
    const std::size_t last = dos_path_.find_last_of("\\/:");
    return dos.RemoveLeftOverReplacements(
        last == std::string::npos ? std::string() : dos_path_.substr(0, last + 1));
  }
  [[nodiscard]] DosError Erase(Dos& dos) const {
    return host_path_ ? Dos::Erase(*host_path_) : dos.Erase(dos_path_);
  }
  [[nodiscard]] DosResult<FileFacts> Facts(const Dos& dos) const {
    return host_path_ ? Dos::Facts(*host_path_) : dos.Facts(dos_path_);
  }
  [[nodiscard]] DosResult<HostIdentity> Identity(const Dos& dos) const {
    return host_path_ ? Dos::Identity(*host_path_) : dos.Identity(dos_path_);
  }
  // The file by its host path, for files kept beside it; fails only with
  // kInvalidDrive.
  [[nodiscard]] DosResult<HostFilePath> HostFile(const Dos& dos) const {
    if (host_path_) return {*host_path_, DosError::kNone};
    return dos.HostFileOf(dos_path_);
  }

 private:
  static std::string Replaced(std::string_view path, std::string_view separators,
                              std::string_view extension) {
    const std::string_view::size_type component = path.find_last_of(separators);
    const std::string_view::size_type dot = path.rfind('.');
    const bool has_extension =
        dot != std::string_view::npos && (component == std::string_view::npos || dot > component);
    return std::string(has_extension ? path.substr(0, dot) : path) + std::string(extension);
  }

  std::string dos_path_;
  std::optional<HostFilePath> host_path_;
};

}  // namespace vorrand
