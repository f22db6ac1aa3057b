/*
 * Builds the boards that the benchmarks run on and supplies their measuring tools.
 * writeRenegadeBoard lays out a whole board in a folder: configuration, message bases, message
 * directories, area files, settings and the list of new bases. It uses the product's own record
 * codecs, so the files have the layout a run expects. The rest controls the page cache, offers
 * plain insert and copy routines that work on file descriptors, drains a pseudo terminal and reads
 * the peak memory. Most failures of system calls end in fail(), which throws, so a benchmark does
 * not go on with a half-made board.
 */
#include "bench/boards.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "bbs/bbs.h"
#include "text/helpers.h"
#include "tosser/gecho.h"

namespace quelmark::bench {

namespace fs = std::filesystem;

namespace {

// Records are gathered and written 64 at a time, which is 17,408 bytes for the 272-byte record.
constexpr std::size_t kRecordsPerWrite = 64;
constexpr std::size_t kBlock = std::size_t{1} << 20;

void fail(const std::string& what) { throw std::runtime_error(what); }

// A file written from its start, with any earlier content dropped. The stream buffers, so the
// bytes are sure to have reached the system only once the object is gone; whoever reads or settles
// the file must wait for that.
class Output {
 public:
  explicit Output(const std::string& hostPath)
      : out_(hostPath, std::ios::binary | std::ios::trunc) {
    if (!out_) fail("cannot write " + hostPath);
  }
  void put(const std::uint8_t* bytes, std::size_t size) {
    out_.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!out_) fail("write failed");
  }
  void put(std::string_view text) {
    put(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }

 private:
  std::ofstream out_;
};

// Settings that fill every field a base's settings reach.
BaseSettings existingBaseSettings(std::size_t k) {
  // The access level varies with k and starts again after 255, so base 300 gets s44. Everything
  // else is the same for all bases.
  BaseSettings settings;
  settings.acs = "s" + std::to_string(k % 256);
  settings.postAcs = "s20";
  settings.maxMessages = 1000;
  settings.originLine = "An existing board's origin line";
  settings.sponsor = "The sysop";
  settings.flags = option::kAllowPrivate | option::kVisible | option::kTinySeenBy;
  settings.textColor = 3;
  settings.quoteColor = 11;
  settings.tearColor = 9;
  settings.originLineColor = 14;
  return settings;
}

}  // namespace

BenchFolder::BenchFolder() {
  // mkdtemp replaces the six X characters in the string itself, so it needs a writable buffer and
  // the result is taken from it afterwards.
  std::string pattern = (fs::temp_directory_path() / "quelmark-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp failed");
  path_ = pattern;
}

BenchFolder::~BenchFolder() {
  // With an error code remove_all reports a failed removal there instead of throwing, which a
  // destructor must not do.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// Creates the directories above the file, not the file itself. The argument has to be relative:
// joining an absolute path would discard the bench folder.
std::string BenchFolder::file(std::string_view relative) const {
  fs::path target = fs::path(path_) / relative;
  fs::create_directories(target.parent_path());
  return target.string();
}

// Any kind but Iniquity gets the 272-byte Renegade size. The 413-byte record cannot be told from
// the kind alone, so writeMessageBaseFile picks that size itself.
std::size_t recordSizeOf(BbsKind kind) {
  return kind == BbsKind::iniquity ? IniquityAreaRecord::kSize : RenegadeAreaRecord::kSize;
}

void writeMessageBaseFile(const std::string& hostPath, BbsKind kind, std::size_t count,
                          RenegadeLayout layout) {
  Output out(hostPath);
  // One state serves all bases, so the templates are reused from record to record as in a run, and
  // a shorter text can leave the end of a longer one behind it.
  BbsState bbs;
  const bool later = kind == BbsKind::renegade && layout == RenegadeLayout::later;
  const std::size_t recordSize = later ? RenegadeLaterAreaRecord::kSize : recordSizeOf(kind);
  std::vector<std::uint8_t> chunk;
  chunk.reserve(kRecordsPerWrite * recordSize);
  for (std::size_t k = 0; k < count; ++k) {
    BaseSettings settings = existingBaseSettings(k);
    Text fileName = "B" + std::to_string(k);
    Text path = buildMessagePath("C:\\RG\\MSGS\\", fileName);
    Text name = "|11Existing |03base " + std::to_string(k);
    if (kind == BbsKind::iniquity) {
      fillIniquityTemplate(bbs.iniquityTemplate, settings);
      buildIniquityRecord(bbs.iniquityTemplate, name, fileName, path);
      chunk.insert(chunk.end(), bbs.iniquityTemplate.bytes.begin(),
                   bbs.iniquityTemplate.bytes.end());
    } else if (later) {
      fillRenegadeLaterTemplate(bbs.renegadeLaterTemplate, settings);
      buildRenegadeRecord(bbs, BbsKind::none, name, fileName, path);
      chunk.insert(chunk.end(), bbs.renegadeLaterTemplate.bytes.begin(),
                   bbs.renegadeLaterTemplate.bytes.end());
    } else {
      fillRenegadeTemplate(bbs.renegadeTemplate, settings);
      // BbsKind::none leaves the QWK number, which needs the open file.
      buildRenegadeRecord(bbs, BbsKind::none, name, fileName, path);
      chunk.insert(chunk.end(), bbs.renegadeTemplate.bytes.begin(),
                   bbs.renegadeTemplate.bytes.end());
    }
    // Only whole records are added, so the chunk reaches the limit exactly and never outgrows what
    // was reserved. clear() keeps the memory for the next round.
    if (chunk.size() >= kRecordsPerWrite * recordSize) {
      out.put(chunk.data(), chunk.size());
      chunk.clear();
    }
  }
  // Writes what is left after the last full chunk: with 130 records, two chunks of 64 and then 2.
  // Nothing is added when the count divides by 64.
  out.put(chunk.data(), chunk.size());
}

void writeAreaFiles(const std::string& folder, std::size_t areas, std::uint16_t slots) {
  Output area(folder + "/AREAFILE.GE");
  Output index(folder + "/AREAFILE.GEX");
  std::array<std::uint8_t, GechoAreaFileHeader::kSize> header{};
  // The header states its own size, the record size and the number of connection slots. The loop
  // below must write precisely that many slots after each record, or a reader would lose its
  // place.
  encodeGechoHeader({GechoAreaFileHeader::kSize, GechoAreaRecord::kSize, slots}, header);
  area.put(header.data(), header.size());

  ConnectionList uplinks;
  uplinks.entries = {NodeAddress{1, 234, 5, 0}, NodeAddress{1, 234, 7, 0},
                     NodeAddress{2, 250, 1, 3}};
  GechoAreaRecord record;
  GechoIndexEntry entry;
  std::uint64_t offset = header.size();
  for (std::size_t k = 0; k < areas; ++k) {
    fillGechoTemplate(record, existingBaseSettings(k));
    Text tag = "AREA_" + std::to_string(k);
    fillGechoBase(record, tag, "|14Existing |07area " + std::to_string(k),
                  buildMessagePath("C:\\MSGS\\", "A" + std::to_string(k)), 'A');
    // Must be set before the entry is written, and must be where the record is about to start. The
    // field has 32 bits, so the area file has to stay below 4 GiB.
    entry.setRecordOffset(static_cast<std::uint32_t>(offset));
    index.put(entry.bytes.data(), entry.bytes.size());
    area.put(record.bytes.data(), record.bytes.size());
    for (std::size_t slot = 0; slot < slots; ++slot) {
      GechoConnectionEntry connection = encodeConnectionEntry(uplinks.slot(slot));
      area.put(connection.bytes.data(), connection.bytes.size());
    }
    // Advances by exactly what this round wrote to the area file, the record and its slots. Area k
    // therefore starts at the header size plus k times this sum.
    offset += GechoAreaRecord::kSize + std::size_t{slots} * GechoConnectionEntry::kSize;
  }
}

void writeRenegadeBoard(const std::string& folder, std::size_t records, std::size_t bases,
                        std::size_t areas, std::uint16_t slots, CacheState state,
                        std::size_t directories) {
  auto file = [&](std::string_view relative) {
    fs::path target = fs::path(folder) / relative;
    fs::create_directories(target.parent_path());
    return target.string();
  };
  // The default configuration is of the older layout, which goes with the 272-byte message base
  // records.
  RenegadeConfig config;
  config.setDataDirectory("C:\\RG\\DATA");
  config.setMessageRoot("C:\\RG\\MSGS");
  config.setAddress(0, NodeAddress{1, 234, 5, 0});
  // The temporary Output is destroyed at the end of the statement, which flushes and closes the
  // file.
  Output(file("RG/RENEGADE.DAT")).put(config.bytes.data(), config.bytes.size());
  writeMessageBaseFile(file("RG/DATA/MBASES.DAT"), BbsKind::renegade, records);
  fs::create_directories(fs::path(folder) / "RG/MSGS");
  // The message directory of existing base k is B<k>, every other one
  // written in lower case.
  for (std::size_t k = 0; k < directories; ++k) {
    // Gives B0, b1, B2, b3 and so on. A directory that already exists makes mkdir fail, so the
    // folder has to be fresh whenever directories are asked for.
    std::string name = (k % 2 == 0 ? "B" : "b") + std::to_string(k);
    if (::mkdir((fs::path(folder) / "RG/MSGS" / name).c_str(), 0777) != 0) fail("mkdir failed");
  }
  // They were made long ago on a real board: their entries are on disk, and
  // the run's first sync does not commit them.
  int root = ::open((fs::path(folder) / "RG/MSGS").c_str(), O_RDONLY | O_DIRECTORY);
  if (root < 0 || fsync(root) != 0) fail("cannot sync the message root");
  ::close(root);
  fs::create_directories(fs::path(folder) / "GECHO");
  writeAreaFiles((fs::path(folder) / "GECHO").string(), areas, slots);
  // Both writers have returned by now and closed their files, so settling covers all the data.
  settle(file("RG/DATA/MBASES.DAT"), state);
  settle(file("GECHO/AREAFILE.GE"), state);

  Output ini(file("quelmark.ini"));
  // BBSPATH and TOSSERPATH name the RG and GECHO directories made above, and the three connections
  // are the uplinks that writeAreaFiles gives the existing areas. Keep them in step.
  ini.put(
      "DRIVEC=.\r\n"
      "BBSSOFTWARE=RENEGADE\r\n"
      "BBSPATH=C:\\RG\r\n"
      "INSERTBEFORE=1\r\n"
      "TOSSER=GECHO\r\n"
      "TOSSERPATH=C:\\GECHO\r\n"
      "GROUP=A\r\n"
      "ACS=s20\r\n"
      "POSTACS=s30\r\n"
      "MAXMESSAGES=500\r\n"
      "ALLOWPRIVATE=TRUE\r\n"
      "VISIBLE=TRUE\r\n"
      "ORIGINLINE=quelmark benchmark board\r\n"
      "AKA=1\r\n"
      "CONNECTION=1:234/5\r\n"
      "CONNECTION=1:234/7\r\n"
      "CONNECTION=2:250/1.3\r\n");
  Output list(file("base.lst"));
  list.put("; New message bases: TAG FILENAME Description\r\n");
  // The file names start with N and those of the existing bases with B, so a new base never meets
  // an existing name.
  for (std::size_t k = 0; k < bases; ++k) {
    std::string n = std::to_string(k);
    list.put("NEW_" + n + " N" + n + " |11New |03base number " + n + "\r\n");
  }
}

void settle(const std::string& hostPath, CacheState state) {
  if (state == CacheState::justWritten) return;
  int fd = ::open(hostPath.c_str(), O_RDWR);
  // The order matters: the kernel does not drop pages that still wait to be written, so they are
  // synced first. A length of 0 means up to the end of the file. posix_fadvise returns its error
  // number instead of -1, hence the comparison with 0.
  if (fd < 0 || fdatasync(fd) != 0 || posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
    fail("cannot settle " + hostPath);
  }
  ::close(fd);
}

void truncateFile(const std::string& hostPath, std::uint64_t size) {
  if (::truncate(hostPath.c_str(), static_cast<off_t>(size)) != 0) fail("truncate failed");
}

// Inserts the record at begin by moving the bytes from begin to end up by its length. The file
// must already reach to end plus that length, since a mapping cannot make it longer and touching a
// page beyond its end raises SIGBUS.
void mappedInsert(int fd, std::uint64_t begin, std::uint64_t end, ConstBytes record) {
  static const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  const std::uint64_t distance = record.size();
  // mmap takes only offsets that are multiples of the page size. With 4,096-byte pages a begin of
  // 10,000 maps from 8,192.
  std::uint64_t mapStart = begin / page * page;
  std::size_t mapLength = end + distance - mapStart;
  void* mapped = mmap(nullptr, mapLength, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                      static_cast<off_t>(mapStart));
  if (mapped == MAP_FAILED) fail("mmap failed");
  // Shifted back by mapStart so that file offsets can be used as indices: in that example bytes +
  // begin is 1,808 bytes into the mapping.
  auto* bytes = static_cast<std::uint8_t*>(mapped) - mapStart;
  // The two ranges overlap when more than one record's length moves, which memmove allows and
  // memcpy does not. The record goes in afterwards, over bytes already moved away.
  std::memmove(bytes + begin + distance, bytes + begin, end - begin);
  std::memcpy(bytes + begin, record.data(), record.size());
  munmap(mapped, mapLength);
}

void blockCopy(int from, int to, std::uint64_t offset, std::uint64_t length) {
  // Kept between calls so that repeated copies do not pay for the allocation. All callers share
  // it, so two threads must not copy at the same time.
  static std::vector<std::uint8_t> buffer(kBlock);
  for (std::uint64_t done = 0; done < length;) {
    std::size_t piece = std::min<std::uint64_t>(buffer.size(), length - done);
    auto at = static_cast<off_t>(offset + done);
    // Reads and writes at the same offset in both files without moving their positions. A short
    // read counts as a failure, so the source must hold the full range. 2.5 MiB go in pieces of 1,
    // 1 and 0.5 MiB.
    if (::pread(from, buffer.data(), piece, at) != static_cast<ssize_t>(piece)) fail("pread");
    if (::pwrite(to, buffer.data(), piece, at) != static_cast<ssize_t>(piece)) fail("pwrite");
    done += piece;
  }
}

PseudoTerminal::PseudoTerminal() {
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  if (openpty(&reader_, &terminal_, nullptr, nullptr, &size) != 0) fail("openpty failed");
  termios raw{};
  tcgetattr(terminal_, &raw);
  // Raw mode stops the terminal from turning line feeds into CR LF, so the bytes counted are the
  // bytes written.
  cfmakeraw(&raw);
  tcsetattr(terminal_, TCSANOW, &raw);
  // Someone has to keep reading, or a program writing to the terminal would block once the
  // kernel's buffer is full. The thread starts last, when both descriptors are set up.
  drain_ = std::thread([this] {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
      ssize_t got = ::read(reader_, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;  // EIO once the terminal side is closed and drained
      read_ += static_cast<std::uint64_t>(got);
    }
  });
}

// Closing the terminal side is what ends the drain thread, so it comes before the join; the other
// way round would wait forever. Any other open descriptor of the terminal, in a child process for
// instance, also keeps the thread reading. The count is final because it is read after the join. A
// second call finds terminal_ at -1 and just returns it again.
std::uint64_t PseudoTerminal::close() {
  if (terminal_ >= 0) {
    ::close(terminal_);
    terminal_ = -1;
    drain_.join();
    ::close(reader_);
    reader_ = -1;
  }
  return read_;
}

// Ends the thread if close() was not called before; destroying a thread that is still joinable
// would terminate the program.
PseudoTerminal::~PseudoTerminal() { close(); }

// Linux reports ru_maxrss in KiB. It is the highest value since the process started and never
// falls, so a later measurement includes the peak of earlier work in the same process.
long peakMemoryKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace quelmark::bench
