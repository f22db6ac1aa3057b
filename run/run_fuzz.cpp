// Fuzzes a whole run in memory: fuzzer-chosen quelmark.ini and base.lst
// against small real Renegade (of the older builds under RG, of releases
// 1.19 to 1.40 under RL), Iniquity and GEcho files. The run goes
// under an overlay, so that no path a fuzzer makes up (DRIVEC=/, "..")
// can touch the host; the checks read what the run wrote from it. After
// every input each record the BBS files held before is there, in order,
// exactly once, and the tosser files hold whole areas and entries.
//
// Input: the settings, then "\n--\n", then the base list (no separator:
// the whole input is the base list, under fixed settings).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/bbs.h"
#include "platform/overlay.h"
#include "run/run.h"
#include "tests/support/fuzz_folder.h"
#include "tosser/gecho.h"

namespace {

using namespace quelmark;
namespace fs = std::filesystem;

constexpr int kOldRecords = 5;
constexpr std::uint16_t kSlots = 2;

using testing::writeFuzzFile;

std::string_view bytesOf(std::span<const std::uint8_t> bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string oldRecords(std::size_t size) {
  std::string out;
  for (int i = 0; i < kOldRecords; ++i) {
    std::string record(size, static_cast<char>('a' + i));
    record[0] = static_cast<char>(i + 1);  // every old record is unique
    out += record;
  }
  return out;
}

struct FuzzBoard {
  std::string folder;
  std::string renegadeBases;
  std::string laterBases;
  std::string iniquityAreas;
  std::string areaFile;
};

const FuzzBoard& board() {
  static const FuzzBoard made = [] {
    FuzzBoard b;
    b.folder = testing::fuzzFolder();
    fs::path root = b.folder;
    RenegadeConfig renegade;
    renegade.setDataDirectory("DATA");
    renegade.setMessageRoot("MSGS");
    writeFuzzFile(root / "RG" / "RENEGADE.DAT", bytesOf(renegade.bytes));
    RenegadeConfig later(RenegadeLayout::later);
    later.setDataDirectory("DATL");
    later.setMessageRoot("MSGS");
    writeFuzzFile(root / "RL" / "RENEGADE.DAT", bytesOf(later.bytes));
    IniquityConfig iniquity;
    iniquity.setDataDirectory("DATA");
    writeFuzzFile(root / "IQ" / "iniquity.dat", bytesOf(iniquity.bytes));
    b.renegadeBases = oldRecords(RenegadeAreaRecord::kSize);
    b.laterBases = oldRecords(RenegadeLaterAreaRecord::kSize);
    b.iniquityAreas = oldRecords(IniquityAreaRecord::kSize);
    writeFuzzFile(root / "DATA" / "MBASES.DAT", b.renegadeBases);
    writeFuzzFile(root / "DATL" / "MBASES.DAT", b.laterBases);
    writeFuzzFile(root / "DATA" / "MSGAREA.DAT", b.iniquityAreas);
    std::array<std::uint8_t, GechoAreaFileHeader::kSize> header{};
    encodeGechoHeader(GechoAreaFileHeader{6, 244, kSlots}, header);
    b.areaFile = std::string(bytesOf(header)) + std::string(244 + 9 * kSlots, 'x');
    writeFuzzFile(root / "GE" / "AREAFILE.GE", b.areaFile);
    writeFuzzFile(root / "GE" / "AREAFILE.GEX", std::string(10, '\0'));
    fs::create_directories(root / "MSGS");
    return b;
  }();
  return made;
}

std::string contentAfter(const Overlay& overlay, const std::string& file, const std::string& old) {
  for (const auto& [path, content] : overlay.files) {
    if (fs::path(path).lexically_normal() == fs::path(file).lexically_normal()) {
      std::vector<std::uint8_t> bytes(content.size());
      content.read(0, bytes, [&](std::uint64_t at, Bytes into) {
        std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(at), into.size(), into.begin());
      });
      return std::string(bytes.begin(), bytes.end());
    }
  }
  return old;
}

// Every old record once, in order, among whole records.
void checkRecords(const std::string& after, const std::string& before, std::size_t size) {
  if (after.size() % size != 0 || after.size() < before.size()) std::abort();
  std::size_t next = 0;
  for (std::size_t at = 0; at < after.size(); at += size) {
    std::string_view record(after.data() + at, size);
    if (next < kOldRecords && record == std::string_view(before.data() + next * size, size)) {
      ++next;
    } else if (record[0] >= 1 && record[0] <= kOldRecords &&
               record.substr(1) == std::string(size - 1, static_cast<char>('a' + record[0] - 1))) {
      std::abort();  // an old record twice, or out of order
    }
  }
  if (next != kOldRecords) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzBoard& b = board();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string settings = "BBSSOFTWARE=RENEGADE\r\nBBSPATH=RG\r\nTOSSER=GECHO\r\nTOSSERPATH=GE\r\n";
  std::string_view list = input;
  if (std::size_t cut = input.find("\n--\n"); cut != std::string_view::npos) {
    settings = std::string(input.substr(0, cut));
    list = input.substr(cut + 4);
  }
  Overlay overlay;
  // Only the two text files change between inputs; they are read, never written.
  writeFuzzFile(fs::path(b.folder) / "quelmark.ini", settings);
  writeFuzzFile(fs::path(b.folder) / "base.lst", list);

  auto run = std::make_unique<Run>();
  run->settings.paths.currentDir = b.folder;
  run->settings.paths.overlay = &overlay;
  try {
    runBaseList(*run);
  } catch (const Stop& stop) {
    if (stop.code == 0) std::abort();
  }
  // Files could not stay open across inputs: the run's state goes with it.
  run.reset();

  checkRecords(contentAfter(overlay, b.folder + "/DATA/MBASES.DAT", b.renegadeBases),
               b.renegadeBases, RenegadeAreaRecord::kSize);
  checkRecords(contentAfter(overlay, b.folder + "/DATL/MBASES.DAT", b.laterBases), b.laterBases,
               RenegadeLaterAreaRecord::kSize);
  checkRecords(contentAfter(overlay, b.folder + "/DATA/MSGAREA.DAT", b.iniquityAreas),
               b.iniquityAreas, IniquityAreaRecord::kSize);
  std::string area = contentAfter(overlay, b.folder + "/GE/AREAFILE.GE", b.areaFile);
  std::string index = contentAfter(overlay, b.folder + "/GE/AREAFILE.GEX", std::string(10, '\0'));
  const std::size_t areaSize = 244 + 9 * kSlots;
  if ((area.size() - 6) % areaSize != 0 || index.size() % 10 != 0) std::abort();
  if (area.compare(0, b.areaFile.size(), b.areaFile) != 0) std::abort();
  for (std::size_t at = 10; at < index.size(); at += 10) {
    std::uint32_t offset = 0;
    for (int i = 0; i < 4; ++i)
      offset |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(index[at + 6 + i])) << (8 * i);
    if (offset < 6 || (offset - 6) % areaSize != 0 || offset > area.size()) std::abort();
  }
  return 0;
}
