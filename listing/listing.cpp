/*
 * Writes a text listing of one message base, area file, index or configuration to a stream. The
 * command line becomes a ListRequest; listFile then settles the kind, from the request or else
 * from the file name, and passes an open DataFile, or just the path for the hpt and CrashMail text
 * formats, to the list function of that format. Those functions share small helpers for flags,
 * addresses, counts and quoted text. Failures leave in two ways: as kListFailed with the message
 * already on err, or as a thrown Stop, which listExitCode and listStopMessage turn into an exit
 * code and a message.
 */
#include "listing/listing.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bbs/listing.h"
#include "crashmail/crashmail.h"
#include "hpt/hpt.h"
#include "platform/command_line.h"
#include "platform/config_file.h"
#include "platform/durable.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "text/glyphs.h"
#include "text/helpers.h"
#include "tosser/listing.h"

namespace quelmark {

namespace {

// The kinds and exit codes told here are set elsewhere, in listKindOfName, listKindOfWord,
// kKindWords and listExitCode, so a new kind or code means changing those places together with
// this text.
constexpr std::string_view kUsage =
    "Usage: quelmark-list [--kind KIND] FILE\n"
    "\n"
    "Shows what a message base file or a tosser area file or index holds, one\n"
    "line per record, area or index entry, or what a Renegade configuration\n"
    "gives a run, and never writes to it. The kind of file comes from its name,\n"
    "in any letter case: MBASES.DAT (Renegade), MSGAREA.DAT (Iniquity),\n"
    "AREAFILE.GE (GEcho), AREAFILE.GEX (its index, shown with the areas of the\n"
    "AREAFILE.GE beside it), RENEGADE.DAT, crashmail.prefs (CrashMail II); --kind\n"
    "says it for a file of any other name, and for hpt's main configuration\n"
    "(--kind hpt, its includes followed). MBASES.DAT is read in the 413-byte\n"
    "records of Renegade 1.19 to 1.40 when its length is a whole number of them\n"
    "and not of the older builds' 272-byte records.\n"
    "FILE is a path on this system, taken as written.\n"
    "\n"
    "Options:\n"
    "      --kind KIND  read FILE as renegade (records by its length), renegade272,\n"
    "                   renegade413, renegade-config (RENEGADE.DAT), iniquity, gecho,\n"
    "                   gecho-index (AREAFILE.GEX), hpt (its main configuration)\n"
    "                   or crashmail\n"
    "  -h, --help       show this text (whatever else is given)\n"
    "  -V, --version    show the version (whatever else is given)\n"
    "\n"
    "Exit codes:\n"
    "  0   the file was listed (a trailing partial record is noted in the listing)\n"
    "  1   standard output could not take the listing\n"
    "  2   a file that cannot be opened or read, a name of no known kind without\n"
    "      --kind, a RENEGADE.DAT of a length no known build has, or an hpt or\n"
    "      CrashMail configuration with a line that cannot be read (its line named)\n"
    "  8   AREAFILE.GE is shorter than its six-byte header\n"
    "  9   AREAFILE.GE has a header size below 6 or a record size below 244\n"
    "  64  a command line that is not understood\n";

// The settings words of the option bits, in the order of the key table.
struct OptionWord {
  // Tested with a bitwise and, so an entry matches as soon as one of its bits is set in the
  // record's options.
  std::uint16_t option;
  std::string_view word;
};
// The order here is also the order of the words in a listing: a record with FILTER and REALNAME
// set shows REALNAME,FILTER.
constexpr OptionWord kOptionWords[] = {
    {option::kRealName, "REALNAME"},
    {option::kInternet, "INTERNET"},
    {option::kFilter, "FILTER"},
    {option::kStripKludge, "STRIPKLUDGE"},
    {option::kStripSeenBy, "STRIPSEENBY"},
    {option::kStripOrigin, "STRIPORIGIN"},
    {option::kAllowPrivate, "ALLOWPRIVATE"},
    {option::kAddOrigin, "ADDORIGIN"},
    {option::kSecurity, "SECURITY"},
    {option::kVisible, "VISIBLE"},
    {option::kTinySeenBy, "TINYSB"},
    {option::kCheckSeenBy, "CHECKSB"},
    {option::kHideSeenBy, "HIDESB"},
};

// Named in the error for an unknown --kind. It is kept in step with listKindOfWord by hand.
constexpr std::string_view kKindWords =
    "renegade, renegade272, renegade413, renegade-config, iniquity, gecho, gecho-index, hpt or "
    "crashmail";

// The position is the code stored in the record, 0 for NO up to 4 for ANYNAME, so the words cannot
// be reordered.
constexpr std::string_view kAnonymousWords[] = {"NO", "ASK", "FORCED", "DEARABBY", "ANYNAME"};

// The digits are a least width, filled with zeros: 0x1A at 4 digits gives 0x001A, and a wider
// value is not cut to fit. The buffer bounds the result at 15 characters.
std::string hex(unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
  return buffer;
}

// The words of the options, then any bits no option stands for in hex;
// "-" for none.
std::string flagWords(std::uint16_t options, unsigned otherBits, int hexDigits) {
  // With INTERNET and VISIBLE set, other bits of 0x20 and 4 hex digits, the result is
  // INTERNET,VISIBLE,0x0020.
  std::string words;
  auto add = [&](std::string_view word) {
    if (!words.empty()) words += ',';
    words += word;
  };
  for (const OptionWord& entry : kOptionWords) {
    if ((options & entry.option) != 0) add(entry.word);
  }
  // The leftover bits go last and as one number, so a bit without a word still shows in the
  // listing instead of being dropped.
  if (otherBits != 0) add(hex(otherBits, hexDigits));
  return words.empty() ? "-" : words;
}

// A code past the table, such as 7, is shown as its number; the bound also keeps the lookup inside
// the array.
std::string anonymousWord(std::uint8_t code) {
  if (code < std::size(kAnonymousWords)) return std::string(kAnonymousWords[code]);
  return std::to_string(code);
}

// The quotes go on after shownSafely, and they keep an empty field visible as a pair of quotes.
std::string quoted(const Text& text) { return '"' + shownSafely(text.view()) + '"'; }

// The group byte is taken as a character code, so 65 shows as A. Zero means no group and shows as
// a dash.
std::string groupText(std::uint8_t group) {
  if (group == 0) return "-";
  char letter = static_cast<char>(group);
  return shownSafely(std::string_view(&letter, 1));
}

// "1 record", "2 records".
std::string counted(std::uint64_t count, std::string_view noun) {
  // Adds a plain s for any count but 1, zero included, so the noun must form its plural that way.
  // listGechoIndex spells out entry and entries itself for this reason.
  return std::to_string(count) + ' ' + std::string(noun) + (count == 1 ? "" : "s");
}

// Writes nothing for zero bytes, so callers pass the scan's result without testing it.
void noteTrailing(std::ostream& out, std::uint64_t bytes) {
  if (bytes != 0) out << "trailing partial record: " << counted(bytes, "byte") << '\n';
}

// The fields of both Renegade record sizes, as a record's line begins.
template <typename Record>
void writeRenegadeFields(std::ostream& out, std::uint64_t index, const Record& record) {
  // Leaves the line open: each caller adds the field that only its record size has, then the
  // newline. The index counts from 0 and is shown from 1. The AKA sum is cut to a byte, so 4 shows
  // as 5 and 255 as 0.
  out << "record " << index + 1 << ": name=" << quoted(record.name())
      << " file=" << quoted(record.fileName()) << " path=" << quoted(record.messagePath())
      << " acs=" << quoted(record.acs()) << " postacs=" << quoted(record.postAcs())
      << " flags=" << flagWords(record.optionFlags(), record.otherFlags(), 4)
      << " anonymous=" << anonymousWord(record.anonymous()) << " maxmessages="
      << record.maxMessages()
      // The AKA key that stores this index: one more, as a byte.
      << " aka=" << static_cast<unsigned>(static_cast<std::uint8_t>(record.aka() + 1));
}

// The heading counts whole records only, by integer division: 600 bytes in 272-byte records give 2
// records, and the 56 bytes left over belong to the trailing note.
void listRenegade(std::ostream& out, const DataFile& file, const std::string& shownName) {
  out << shownName << ": Renegade message bases, "
      << counted(file.size() / RenegadeAreaRecord::kSize, "record") << " of "
      << RenegadeAreaRecord::kSize << " bytes\n";
  RecordScan scan =
      forEachRenegadeRecord(file, [&](std::uint64_t index, const RenegadeAreaRecord& record) {
        writeRenegadeFields(out, index, record);
        out << " serial=" << record.serialNumber() << '\n';
      });
  noteTrailing(out, scan.trailingBytes);
}

// Follows listRenegade step by step for the larger record, whose line ends with the QWK index
// where the smaller one has a serial number.
void listRenegadeLater(std::ostream& out, const DataFile& file, const std::string& shownName) {
  out << shownName << ": Renegade message bases of " << renegadeLayoutName(RenegadeLayout::later)
      << ", " << counted(file.size() / RenegadeLaterAreaRecord::kSize, "record") << " of "
      << RenegadeLaterAreaRecord::kSize << " bytes\n";
  RecordScan scan = forEachRenegadeLaterRecord(
      file, [&](std::uint64_t index, const RenegadeLaterAreaRecord& record) {
        writeRenegadeFields(out, index, record);
        out << " qwk=" << record.qwkIndex() << '\n';
      });
  noteTrailing(out, scan.trailingBytes);
}

// What a run takes from RENEGADE.DAT, in the layout its length tells.
int listRenegadeConfig(std::ostream& out, std::ostream& err, const DataFile& file,
                       const std::string& shownName) {
  const std::uint64_t size = file.size();
  // The length is the only evidence of the layout. When it matches none, the function returns
  // before anything reaches out, so a refused file gives an error and no partial listing.
  std::optional<RenegadeLayout> layout = renegadeLayoutOfSize(size);
  if (!layout) {
    err << "quelmark-list: " << shownName << ": " << counted(size, "byte")
        << ", the length of no known Renegade configuration (whole records of 9471 or 9473 "
           "bytes, or 11392, 11422, 11471 or 11473 bytes)\n";
    return kListFailed;
  }
  RenegadeConfig config = readRenegadeConfig(file, *layout);
  out << shownName << ": Renegade configuration, a record of "
      << counted(config.bytes.size(), "byte") << ": the layout of " << renegadeLayoutName(*layout)
      << ", MBASES.DAT in records of " << messageBaseRecordSize(*layout) << " bytes\n"
      << "data directory " << quoted(config.dataDirectory()) << '\n'
      << "default echomail path " << quoted(config.messageRoot()) << '\n'
      << "message directory " << quoted(config.messageDirectory()) << '\n'
      << "default origin line " << quoted(config.defaultOrigin()) << '\n';
  for (std::size_t k = 0; k < RenegadeConfig::kAddressCount; ++k) {
    NodeAddress address = config.address(k);
    // Empty slots are skipped but keep their number: if only the third slot is filled, the single
    // line reads aka 3.
    if (address != NodeAddress{}) out << "aka " << k + 1 << ": " << addressText(address) << '\n';
  }
  return 0;
}

void listIniquity(std::ostream& out, const DataFile& file, const std::string& shownName) {
  out << shownName << ": Iniquity message areas, "
      << counted(file.size() / IniquityAreaRecord::kSize, "record") << " of "
      << IniquityAreaRecord::kSize << " bytes\n";
  RecordScan scan =
      forEachIniquityRecord(file, [&](std::uint64_t index, const IniquityAreaRecord& record) {
        // Unlike the Renegade listing, the AKA is shown as stored, without adding one. The cast
        // makes a byte-wide value print as a number and not as a character. Leftover flag bits
        // take 2 hex digits here, not 4.
        out << "record " << index + 1 << ": name=" << quoted(record.name())
            << " file=" << quoted(record.fileName()) << " path=" << quoted(record.messagePath())
            << " acs=" << quoted(record.acs()) << " postacs=" << quoted(record.postAcs())
            << " flags=" << flagWords(record.optionFlags(), record.otherFlags(), 2)
            << " maxmessages=" << record.maxMessages()
            << " aka=" << static_cast<unsigned>(record.aka())
            << " sponsor=" << quoted(record.sponsor()) << '\n';
      });
  noteTrailing(out, scan.trailingBytes);
}

// Takes the file by value because it is moved into a GechoState, the form in which
// checkGechoHeader wants it. A Stop from that check passes through to the caller, with the first
// lines of the listing already written.
void listGecho(std::ostream& out, DataFile file, const std::string& shownName) {
  // Read before the file is moved away below; the area count and the note on a short header still
  // need it.
  const std::uint64_t size = file.size();
  out << shownName << ": GEcho area file of " << counted(size, "byte") << '\n';
  std::array<std::uint8_t, GechoAreaFileHeader::kSize> headerBytes{};
  // The header is shown as stored, before the check, so the sizes of a refused header can still be
  // read in the listing. A file too short for a header skips this and meets its stop in the check.
  if (file.readAt(0, headerBytes) == headerBytes.size()) {
    GechoAreaFileHeader header = decodeGechoHeader(headerBytes);
    out << "header: " << counted(header.headerSize, "byte") << ", records of "
        << counted(header.recordSize, "byte") << ", "
        << counted(header.connectionSlots, "connection slot") << '\n';
  }
  // The program's own check, with its stops: 8 for a short file, 9 for
  // sizes it refuses.
  GechoState gecho;
  gecho.areaFile = std::move(file);
  checkGechoHeader(gecho);
  // Built from the sizes in gecho after the check, not from the bytes decoded above, so the scan
  // uses the values the check has passed.
  GechoAreaFileHeader header{gecho.headerSize, gecho.recordSize, gecho.connectionSlots};

  std::uint64_t areaSize = gechoAreaSize(header);
  // The subtraction is unsigned: a 60-byte file whose header claims 100 bytes would wrap to a huge
  // count without the comparison. It gives 0 areas instead, and a partial last area is not
  // counted.
  std::uint64_t areas = size >= header.headerSize ? (size - header.headerSize) / areaSize : 0;
  out << counted(areas, "area") << " of " << areaSize << " bytes\n";
  AreaScan scan = forEachGechoArea(
      gecho.areaFile, header,
      [&](std::uint64_t index, std::uint64_t offset, const GechoAreaRecord& record,
          std::span<const NodeAddress> connections) {
        std::string connected;
        for (const NodeAddress& address : connections) {
          // Unused connection slots are left out, so the list does not show which slot an address
          // sits in. With no address at all the field becomes a dash.
          if (address == NodeAddress{}) continue;
          if (!connected.empty()) connected += ',';
          connected += addressText(address);
        }
        // The offset is the position that an AREAFILE.GEX entry holds, so a line here can be
        // matched with the one listGechoIndex writes for the same area.
        out << "area " << index + 1 << " at " << offset << ": tag=" << quoted(record.areaName())
            << " comment=" << quoted(record.comment()) << " path=" << quoted(record.messagePath())
            << " group=" << groupText(record.group())
            << " flags=" << flagWords(record.optionFlags(), record.otherFlags(), 4)
            << " originaka=" << static_cast<unsigned>(record.originAka())
            << " connections=" << (connected.empty() ? "-" : connected) << '\n';
      });
  // The file ends inside the header it claims to have, so there are no areas to show and this line
  // explains why.
  if (scan.headerMissing != 0) {
    out << "header cut short: the file holds " << size << " of its "
        << counted(header.headerSize, "byte") << '\n';
  }
  noteTrailing(out, scan.trailingBytes);
}

// Where each index entry points: an area of the area file beside it (its
// tag), the end of that file, or no area.
void listGechoIndex(std::ostream& out, const DataFile& index, const std::string& path,
                    const std::string& shownName) {
  // Taken once, so that the count in the heading, the bound of the loop and the trailing bytes all
  // agree even if the file grows meanwhile.
  const std::uint64_t size = index.size();
  const std::uint64_t entries = size / GechoIndexEntry::kSize;
  out << shownName << ": GEcho area index, " << entries << (entries == 1 ? " entry" : " entries")
      << " of " << GechoIndexEntry::kSize << " bytes\n";
  // The area file is found as a run finds it: by its name without case.
  PathMap beside;
  // The directory of the index serves as the current one for the lookup: /bbs/AREAFILE.GEX gives
  // /bbs. A bare file name has an empty parent, which the next line turns into a dot.
  beside.currentDir = std::filesystem::path(path).parent_path().string();
  if (beside.currentDir.empty()) beside.currentDir = ".";
  HostPath areaPath = resolvePath(beside, kGechoAreaFileName);
  GechoState gecho;
  // Empty as long as the area file can be used, otherwise the reason it cannot. The rest of the
  // function tests it as a flag.
  std::string unread;
  if (std::int16_t error = gecho.areaFile.openReadOnly(areaPath.path); error != 0) {
    unread = "cannot be opened: " + runErrorText(error, Text()).str();
  } else {
    // The stop is caught here, while listGecho lets it through: an index can still be listed by
    // its offsets when its area file is refused.
    try {
      checkGechoHeader(gecho);
    } catch (const Stop& stop) {
      unread = "has a header a run refuses: " + runErrorText(stop.code, stop.message).str();
    }
  }
  out << "areas from " << shownSafely(areaPath.path);
  if (!unread.empty()) out << ", which " << shownSafely(unread);
  out << '\n';

  // When unread is set these sizes may mean nothing, so the loop must test unread before it
  // computes with them.
  const GechoAreaFileHeader header{gecho.headerSize, gecho.recordSize, gecho.connectionSlots};
  const std::uint64_t areaSize = gechoAreaSize(header);
  // The size is not asked of a file that may never have been opened.
  const std::uint64_t areaFileSize = unread.empty() ? gecho.areaFile.size() : 0;
  GechoIndexEntry entry;
  GechoAreaRecord record;
  // Declared outside the loop because the trailing count after it starts from where the loop
  // stopped.
  std::uint64_t at = 0;
  for (; at + GechoIndexEntry::kSize <= size; at += GechoIndexEntry::kSize) {
    // The bytes from this entry to the length taken at the start then count as trailing.
    if (index.readAt(at, entry.bytes) < entry.bytes.size()) break;  // shrunk while read
    const std::uint64_t offset = entry.recordOffset();
    out << "entry " << at / GechoIndexEntry::kSize + 1 << ": ";
    // The order of these tests matters. An unread area file rules out all comparing; the end of
    // the file comes next, as it would otherwise fail the range test and show as no area; the
    // bounds come before the read. With a 6-byte header and 300-byte areas, offset 306 is area 2,
    // while 400 leaves a remainder of 94 and is no area.
    if (!unread.empty()) {
      out << "at " << offset << '\n';
    } else if (offset == areaFileSize) {
      out << "at " << offset << ": end of file\n";
    } else if (offset < header.headerSize || (offset - header.headerSize) % areaSize != 0 ||
               offset + areaSize > areaFileSize ||
               gecho.areaFile.readAt(offset, record.bytes) < record.bytes.size()) {
      out << "at " << offset << ": no area here\n";
    } else {
      // The record was filled by the read in the condition just above, the last one tested, so
      // reaching this branch means the whole record was read.
      out << "area " << (offset - header.headerSize) / areaSize + 1 << " at " << offset
          << ": tag=" << quoted(record.areaName()) << '\n';
    }
  }
  // The loop advances only past entries that fit, so at never exceeds size and the difference
  // cannot wrap.
  noteTrailing(out, size - at);
}

// The counterpart of quoted for the text configurations, whose fields are std::string and not
// Text.
std::string quotedString(const std::string& text) { return '"' + shownSafely(text) + '"'; }

// Unlike the connections of a GEcho area, empty addresses are not filtered out; only a list with
// no entries shows as a dash.
std::string addressList(const std::vector<NodeAddress>& addresses) {
  std::string list;
  for (const NodeAddress& address : addresses)
    list += (list.empty() ? "" : ",") + formatAddress(address);
  return list.empty() ? "-" : list;
}

// Has no result to report, so listFile returns 0 after it; a configuration that cannot be read has
// to leave as an exception.
void listHpt(std::ostream& out, const std::string& path, const std::string& shownName) {
  HptConfig config = readHptConfig(absolutePath(path), "");
  out << shownName << ": hpt configuration of " << counted(config.files.size(), "file") << ", "
      << counted(config.addresses.size(), "Address line") << ", "
      << counted(config.links.size(), "link") << ", " << counted(config.areas.size(), "area")
      << '\n';
  for (std::size_t i = 0; i < config.areas.size(); ++i) {
    const HptArea& area = config.areas[i];
    // The AKA is optional here and is formatted only when set, with a dash in its place otherwise.
    // The place in brackets comes from the area itself, since includes can spread areas over
    // several files.
    out << "area " << i + 1 << ": " << area.keyword << " tag=" << quotedString(area.tag)
        << " aka=" << (area.aka ? formatAddress(*area.aka) : "-")
        << " path=" << quotedString(area.path) << " links=" << addressList(area.links) << " ("
        << shownSafely(describePlace(area.at)) << ")\n";
  }
}

// The file is read whole before parsing. A failed read is reported here with the system's error
// text, before anything is written to out.
int listCrashmail(std::ostream& out, std::ostream& err, const std::string& path,
                  const std::string& shownName) {
  std::string content;
  if (int error = readWholeFile(path, content); error != 0) {
    err << "quelmark-list: cannot read " << shownName << ": " << std::strerror(error) << '\n';
    return kListFailed;
  }
  CrashmailConfig config = parseCrashmailConfig(path, content);
  out << shownName << ": CrashMail configuration, " << counted(config.akas.size(), "AKA") << ", "
      << counted(config.nodes.size(), "node") << ", " << counted(config.areas.size(), "area")
      << '\n';
  for (std::size_t i = 0; i < config.areas.size(); ++i) {
    const CrashmailArea& area = config.areas[i];
    // The line shown is the first one recorded for the area, so lines must hold at least one
    // entry.
    out << "area " << i + 1 << ": " << area.keyword << " tag=" << quotedString(area.tag)
        << " aka=" << formatAddress(area.aka) << " type=" << (area.type.empty() ? "-" : area.type)
        << " path=" << quotedString(area.path) << " links=" << addressList(area.exports)
        << (area.unconfirmed ? " unconfirmed" : "") << " (line " << area.lines.front() << ")\n";
  }
  return 0;
}

}  // namespace

// Looks only at what follows the last slash, so a path that ends in a slash has no kind. hpt is
// never found by name, and MBASES.DAT gives the general renegade kind, whose record size listFile
// settles from the length.
std::optional<ListKind> listKindOfName(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (sameIgnoringCase(name, kMessageBasesName)) return ListKind::renegade;
  if (sameIgnoringCase(name, kMessageAreasName)) return ListKind::iniquity;
  if (sameIgnoringCase(name, kGechoAreaFileName)) return ListKind::gecho;
  if (sameIgnoringCase(name, kGechoIndexName)) return ListKind::gechoIndex;
  if (sameIgnoringCase(name, kRenegadeConfigName)) return ListKind::renegadeConfig;
  if (sameIgnoringCase(name, "crashmail.prefs")) return ListKind::crashmail;
  return std::nullopt;
}

// The words renegade272 and renegade413 fix the record size and bypass the length test in
// listFile; plain renegade leaves it to that test.
std::optional<ListKind> listKindOfWord(std::string_view word) {
  if (sameIgnoringCase(word, "renegade")) return ListKind::renegade;
  if (sameIgnoringCase(word, "renegade272")) return ListKind::renegade272;
  if (sameIgnoringCase(word, "renegade413")) return ListKind::renegade413;
  if (sameIgnoringCase(word, "renegade-config")) return ListKind::renegadeConfig;
  if (sameIgnoringCase(word, "iniquity")) return ListKind::iniquity;
  if (sameIgnoringCase(word, "gecho")) return ListKind::gecho;
  if (sameIgnoringCase(word, "gecho-index")) return ListKind::gechoIndex;
  if (sameIgnoringCase(word, "hpt")) return ListKind::hpt;
  if (sameIgnoringCase(word, "crashmail")) return ListKind::crashmail;
  return std::nullopt;
}

// Settles help first, then version, then errors, so a request carries one outcome. A request
// without a kind is a valid one: listFile then goes by the name.
ListRequest parseListArguments(std::span<const std::string> args) {
  ListRequest request;
  // Changes the request and returns a copy of it, so each error can be reported in a single return
  // statement.
  auto fail = [&](std::string error) {
    request.action = ListRequest::Action::usageError;
    request.error = std::move(error);
    return request;
  };
  // CLI11 keeps references to these variables and stores into them while parsing, so they must
  // outlive the parse.
  bool help = false;
  bool version = false;
  std::optional<std::string> kind;
  // A list, though one file is wanted, so that a second name reaches the check below and gets its
  // own message.
  std::vector<std::string> files;
  CLI::App app("quelmark-list", "quelmark-list");
  prepareCommandLine(app);
  addOnceFlag(app, "-h,--help", help);
  addOnceFlag(app, "-V,--version", version);
  app.add_option("--kind", kind);
  app.add_option("file", files);
  // Both are looked for before the parse, and finding either skips it, so help is shown even
  // beside options that would be errors. With both given, help wins.
  help = asksFor(args, {"-h", "--help"});
  version = asksFor(args, {"-V", "--version"});
  if (!help && !version) {
    if (std::optional<std::string> error = parseCommandLine(app, args)) return fail(*error);
  }
  if (help) {
    request.action = ListRequest::Action::help;
    return request;
  }
  if (version) {
    request.action = ListRequest::Action::version;
    return request;
  }
  if (kind) {
    request.kind = listKindOfWord(*kind);
    if (!request.kind) {
      return fail("unknown kind '" + shownSafely(*kind) + "' (" + std::string(kKindWords) + ")");
    }
  }
  if (files.empty()) return fail("no file given");
  if (files.size() > 1) return fail("one file at a time");
  request.path = files.front();
  return request;
}

std::string_view listUsage() { return kUsage; }

// Returns 0 or kListFailed, but a Stop can also pass through, possibly after part of the listing
// is out. The caller maps it with listExitCode and listStopMessage.
int listFile(std::ostream& out, std::ostream& err, const std::string& path,
             std::optional<ListKind> kind) {
  // For display only; the file is opened by the path as given.
  const std::string shownName = shownSafely(path);
  // A kind given by the caller wins, and the name is then not looked at.
  if (!kind) kind = listKindOfName(path);
  if (!kind) {
    err << "quelmark-list: " << shownName
        << ": not a file name of a known kind (MBASES.DAT, MSGAREA.DAT, AREAFILE.GE,"
           " AREAFILE.GEX, RENEGADE.DAT, crashmail.prefs); say it with --kind\n";
    return kListFailed;
  }
  // Text configurations, read whole.
  if (*kind == ListKind::hpt) {
    // Both text kinds are handled before the DataFile is opened, because their readers take the
    // path and open the file themselves.
    listHpt(out, path, shownName);
    return 0;
  }
  if (*kind == ListKind::crashmail) return listCrashmail(out, err, path, shownName);
  DataFile file;
  if (std::int16_t error = file.openReadOnly(path); error != 0) {
    // When the path is not a file at all, that explanation replaces the text of the error code.
    std::string notFile = notAFile(path);
    err << "quelmark-list: cannot open " << shownName << ": "
        << (notFile.empty() ? shownSafely(runErrorText(error, Text()).view()) : notFile) << '\n';
    return kListFailed;
  }
  // The larger record is chosen only when it alone divides the length: 826 bytes are two records
  // of 413. A length that both divide, such as 112336 or 0, is read as 272-byte records, and so is
  // one that neither divides, with its remainder noted as trailing.
  if (*kind == ListKind::renegade) {
    std::uint64_t size = file.size();
    bool later =
        size % RenegadeLaterAreaRecord::kSize == 0 && size % RenegadeAreaRecord::kSize != 0;
    kind = later ? ListKind::renegade413 : ListKind::renegade272;
  }
  switch (*kind) {
    case ListKind::renegade:
    case ListKind::renegade272:
      listRenegade(out, file, shownName);
      break;
    case ListKind::renegade413:
      listRenegadeLater(out, file, shownName);
      break;
    case ListKind::renegadeConfig:
      // The only kind in this switch with a failure code of its own; the others fall to the 0 at
      // the end or leave by an exception.
      return listRenegadeConfig(out, err, file, shownName);
    case ListKind::iniquity:
      listIniquity(out, file, shownName);
      break;
    case ListKind::gecho:
      // The file is moved out here and must not be used afterwards in this function.
      listGecho(out, std::move(file), shownName);
      break;
    case ListKind::gechoIndex:
      listGechoIndex(out, file, path, shownName);
      break;
    case ListKind::hpt:
    case ListKind::crashmail:
      break;  // listed above
  }
  return 0;
}

// The two stops for a bad GEcho header keep their own codes, the 8 and 9 of the usage text; every
// other stop becomes kListFailed.
int listExitCode(const Stop& stop) {
  if (stop.code == stopcode::kHeaderShort || stop.code == stopcode::kHeaderIncompatible) {
    return stop.code;
  }
  return kListFailed;
}

// Gives the line without a newline, unlike the messages listFile writes to err itself. Both the
// path and the error text go through shownSafely, as either may hold characters unfit for a
// terminal.
std::string listStopMessage(const std::string& path, const Stop& stop) {
  return "quelmark-list: " + shownSafely(path) + ": " +
         shownSafely(runErrorText(stop.code, stop.message).view());
}

}  // namespace quelmark
