#include "bbs/bbs.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include "dos/cp437.h"
#include "labels/record_codec.h"
#include "runner/run_program.h"

namespace vorrand {

namespace {

constexpr char kLinFbbLabelFile[] = "/yapplbl.dat";
constexpr std::size_t kOwnerRoom = 7;  // LinFBB's owner[8], ended by a zero

// The callsign up to its first ".", the owner LinFBB gives the labels it
// makes, cut to fit owner[8].
std::string OwnerOf(std::string_view callsign) {
  return std::string(callsign.substr(0, std::min(callsign.find('.'), kOwnerRoom)));
}

}  // namespace

Bbs Fbb515Bbs(const BbsConfig& config, std::vector<DriveMapping> drives) {
  Bbs bbs;
  bbs.callsign = config.callsign;
  bbs.drives = std::move(drives);
  bbs.file_area = config.file_area;
  bbs.label_file = LabelFileSpec{FileRef::OnDrives(config.label_dir + kLabelFileName),
                                 kLabelFileName, std::make_shared<Fbb515Codec>()};
  const FileRef import_file = FileRef::OnDrives(config.mail_import);
  bbs.post_target = PostTarget{config.callsign, import_file, import_file.WithExtension(".LCK"),
                               ProgramRef::OnDrives(config.fbb_dir + "7PLUS.EXE")};
  return bbs;
}

Bbs LinFbbBbs(const FbbConf& conf, std::vector<DriveMapping> drives, std::string file_area) {
  Bbs bbs;
  bbs.callsign = conf.callsign;
  bbs.drives = std::move(drives);
  bbs.file_area = std::move(file_area);
  std::string data = conf.data.path;
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  const HostFilePath label_file{(data == "/" ? std::string() : data) + kLinFbbLabelFile};
  bbs.label_file = LabelFileSpec{FileRef::OnHost(label_file), kLinFbbLabelFileName,
                                 std::make_shared<LinFbbCodec>(OwnerOf(conf.callsign))};
  const FileRef import_file = FileRef::OnHost(conf.import);
  // LinFBB ships no encoder: a 7PLUS build installed on PATH serves.
  bbs.post_target = PostTarget{conf.callsign, import_file, import_file.WithExtension(".lck"),
                               ProgramRef::OnPath("7plus")};
  return bbs;
}

std::optional<Bbs> ReadBbs(BbsReport& report, BbsFailure* failure) {
  const auto failed = [failure](BbsFailure how) -> std::optional<Bbs> {
    if (failure != nullptr) *failure = how;
    return std::nullopt;
  };
  // FBB, when set, chooses FBB 5.15; else LinFBB's fbb.conf, when there is
  // one. With neither, ReadBbsConfig reports the unset FBB.
  const char* drive_map = std::getenv("VORRAND_DRIVES");
  const char* fbb = std::getenv("FBB");
  if (fbb == nullptr || *fbb == '\0') {
    const HostFilePath conf_path = FbbConfPath();
    if (Dos::HostExists(conf_path)) {
      // fbb.conf names the drives, so it is read before there are any: by
      // its host path, on the DOS view a host has without a drive map.
      Dos before_drives(*ParseDriveMap(nullptr, nullptr));
      const std::optional<FbbConf> conf = ReadFbbConf(report, before_drives, conf_path);
      if (!conf) return failed(BbsFailure{});
      std::optional<std::vector<DriveMapping>> drives = LinFbbDrives(report, *conf, drive_map);
      if (!drives) return failed(BbsFailure{});
      const Dos dos(*drives);
      std::optional<std::string> area = LinFbbFileArea(report, dos, *conf);
      if (!area) return failed(BbsFailure{});
      return LinFbbBbs(*conf, std::move(*drives), std::move(*area));
    }
  }

  std::string problem;
  std::optional<std::vector<DriveMapping>> drives = ParseDriveMap(drive_map, &problem);
  if (!drives) {
    report.Line("Error! - " + Utf8ToCp437(problem));
    return failed(BbsFailure{});
  }
  Dos dos(*drives);
  BbsConfig config;
  if (const std::optional<BbsFailure> read = ReadBbsConfig(report, dos, config)) {
    return failed(*read);
  }
  return Fbb515Bbs(config, std::move(*drives));
}

}  // namespace vorrand
