// The manifest: one line per fact, in a fixed order, closed by a line with
// the SHA-256 of everything above it, so that a damaged or edited manifest
// is told from a good one before anything is put back.
//
//   quelmark backup 2
//   sequence 42                                  as in the folder's name
//   folder 2049:131074 /home/sysop/bbs-run       the run folder: device:inode, path
//   begun 2026-12-24 16:09:37 UTC
//   file MBASES.DAT /home/sysop/dos/c/RG/DATA/MBASES.DAT
//   before MBASES.DAT 8704000 <sha-256> 0644 1000 1000    size, hash, mode, owner, group
//   after MBASES.DAT 8758400 <sha-256>
//   directory /home/sysop/dos/c/RG/MSGS/GENERAL
//   made /home/sysop/dos/c/RG/MSGS/GENERAL/GENERAL.HDR   a file the run made
//   ended 0 normal end
//   unchanged                                    the run changed nothing
//   restored 2026-12-24 17:02:11 UTC
//   check <sha-256>
//
// Paths and texts keep every byte but control bytes, bytes above 126 and
// '%', which are written %XX.
#include <algorithm>
#include <charconv>

#include "backup/backup.h"
#include "platform/sha256.h"

namespace quelmark {

namespace {

// The reader compares the whole line, so a changed format needs a new number here and in the
// reader's message.
constexpr std::string_view kFirstLine = "quelmark backup 2";

// A newline inside a path becomes %0A and so cannot start a line of its own, and "50%" becomes
// "50%25", so that a bare '%' always opens an escape. Blanks stay as they are, which is why a text
// that may hold them has to be the last field of its line.
std::string escaped(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and would index before the
    // digits.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || c == '%') {
      out += '%';
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// The inverse of escaped(): gives nothing for a bare byte the writer would have escaped, a cut-off
// escape, digits that are not hex, or %00, so no decoded text holds a NUL.
std::optional<std::string> unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    // Bytes the writer escapes never stand bare in a manifest of ours.
    if (byte < 0x20 || byte > 0x7E) return std::nullopt;
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    unsigned value = 0;
    if (i + 2 >= text.size()) return std::nullopt;
    auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
    // from_chars is content with one digit: "%4G" reads 4 and stops early, which only the check of
    // `end` catches.
    if (error != std::errc() || end != text.data() + i + 3 || value == 0) return std::nullopt;
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}

std::string sha256Of(std::string_view text) {
  Sha256 hash;
  hash.update(ConstBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return hash.finishHex();
}

// Only lower-case hex passes. A digest that passed is never empty, so the reader can take an empty
// `sha256` as "no before line yet".
bool isDigest(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The whole text must be the number: "12x", " 12", "+12" and a value too large for the type all
// fail. `value` may be set even so ("12x" leaves 12), so callers go by the result.
template <typename Number>
bool readNumber(std::string_view text, Number& value, int base = 10) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The words of a line: `count` fields split at single blanks, the last
// one taking the rest of the line.
std::vector<std::string_view> fields(std::string_view line, std::size_t count) {
  // With a count of 2, "MBASES.DAT /dos/my board" gives "MBASES.DAT" and "/dos/my board". Too few
  // blanks give fewer fields, so callers check the size before they index. The fields are views
  // into the line and live no longer than its text.
  std::vector<std::string_view> out;
  while (out.size() + 1 < count) {
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) break;
    out.push_back(line.substr(0, blank));
    line.remove_prefix(blank + 1);
  }
  out.push_back(line);
  return out;
}

// The name and the hash go in unescaped: a blank in either would shift the fields the reader
// counts.
std::string identityLine(const char* key, const ManifestFile& file, const FileIdentity& id,
                         bool withOwner) {
  std::string line =
      std::string(key) + " " + file.dosName + " " + std::to_string(id.size) + " " + id.sha256;
  if (withOwner) {
    char mode[8];
    // Octal with at least four digits, so 420 is written 0644; the reader takes it in base 8 and
    // refuses more than 07777.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(id.mode));
    line +=
        std::string(" ") + mode + " " + std::to_string(id.owner) + " " + std::to_string(id.group);
  }
  return line + "\n";
}

}  // namespace

std::string encodeManifest(const Manifest& manifest) {
  std::string text = std::string(kFirstLine) + "\n";
  text += "sequence " + std::to_string(manifest.sequence) + "\n";
  text += "folder " + escaped(manifest.folderId) + " " + escaped(manifest.runFolder) + "\n";
  text += "begun " + escaped(manifest.begun) + "\n";
  for (const ManifestFile& file : manifest.files) {
    text += "file " + file.dosName + " " + escaped(file.hostPath) + "\n";
    text += identityLine("before", file, file.before, true);
    if (file.after) text += identityLine("after", file, *file.after, false);
  }
  for (const std::string& directory : manifest.directories) {
    text += "directory " + escaped(directory) + "\n";
  }
  for (const std::string& file : manifest.madeFiles) text += "made " + escaped(file) + "\n";
  if (manifest.ended) {
    text += "ended " + std::to_string(manifest.exitCode) + " " + escaped(manifest.ending) + "\n";
  }
  if (manifest.unchanged) text += "unchanged\n";
  if (!manifest.restored.empty()) text += "restored " + escaped(manifest.restored) + "\n";
  // The hash covers the text up to and including the newline ahead of the check line.
  return text + "check " + sha256Of(text) + "\n";
}

// Fills `manifest` as it goes, so after a failure it may hold half the facts; use it only when ""
// comes back.
std::string decodeManifest(std::string_view text, Manifest& manifest) {
  manifest = Manifest();
  // The check line first: nothing of a manifest that fails it is believed.
  std::size_t checkAt = text.rfind("check ");
  // The search runs from the end because a path may hold "check " too. The match must start a
  // line, and the comparison takes in everything to the end of the text, so even one byte added
  // after the hash fails.
  if (checkAt == std::string_view::npos || (checkAt > 0 && text[checkAt - 1] != '\n') ||
      text.substr(checkAt) != "check " + sha256Of(text.substr(0, checkAt)) + "\n") {
    return "its check line does not match its content (damaged or edited by hand)";
  }
  std::string_view body = text.substr(0, checkAt);
  int lineNumber = 0;
  // The pointer goes into `manifest.files` and is good only until the next file line adds to it.
  auto fileNamed = [&](std::string_view name) -> ManifestFile* {
    for (ManifestFile& file : manifest.files) {
      if (file.dosName == name) return &file;
    }
    return nullptr;
  };
  while (!body.empty()) {
    ++lineNumber;
    std::size_t end = body.find('\n');
    std::string_view line = body.substr(0, end);
    // Without the test for npos, end + 1 would wrap to 0 and the loop would never move on.
    body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
    const std::string bad = "line " + std::to_string(lineNumber) + " is not understood";
    if (lineNumber == 1) {
      if (line != kFirstLine) return "it is not a quelmark backup manifest of version 2";
      continue;
    }
    // This line has no blank, so it is taken before the split into key and rest, which would
    // refuse it.
    if (line == "unchanged" && manifest.ended && !manifest.unchanged) {
      manifest.unchanged = true;
      continue;
    }
    std::vector<std::string_view> words = fields(line, 2);
    if (words.size() != 2) return bad;
    std::string_view key = words[0];
    std::string_view rest = words[1];
    // The first keys are tied to their line numbers; a second sequence line further down matches
    // no branch and is refused. Zero is refused because it stands for "no sequence line" at the
    // end.
    if (key == "sequence" && lineNumber == 2) {
      if (!readNumber(rest, manifest.sequence) || manifest.sequence == 0) return bad;
    } else if (key == "folder" && lineNumber == 3) {
      std::vector<std::string_view> f = fields(rest, 2);
      auto id = f.size() == 2 ? unescaped(f[0]) : std::nullopt;
      auto path = f.size() == 2 ? unescaped(f[1]) : std::nullopt;
      std::size_t colon = id ? id->find(':') : std::string::npos;
      std::uint64_t device = 0, inode = 0;
      // The order of the tests matters: a colon was found only if `id` holds a value, so `id` is
      // not touched before that is known. For 2049:131074 the device is 2049 and the inode 131074;
      // both must be whole numbers, but the text itself is kept.
      if (!path || colon == std::string::npos || !readNumber(id->substr(0, colon), device) ||
          !readNumber(std::string_view(*id).substr(colon + 1), inode) || path->empty() ||
          path->front() != '/') {
        return bad;
      }
      manifest.folderId = *id;
      manifest.runFolder = *path;
    } else if (key == "begun" && lineNumber == 4) {
      auto value = unescaped(rest);
      if (!value) return bad;
      manifest.begun = *value;
    } else if (key == "file") {
      std::vector<std::string_view> f = fields(rest, 2);
      auto path = f.size() == 2 ? unescaped(f[1]) : std::nullopt;
      // A name may come only once, since before and after lines find their file by it.
      if (!path || !isBoardFileName(f[0]) || fileNamed(f[0]) != nullptr || path->empty() ||
          path->front() != '/') {
        return bad;
      }
      manifest.files.push_back({std::string(f[0]), *path, {}, std::nullopt});
    } else if (key == "before" || key == "after") {
      const bool before = key == "before";
      // The last field takes the rest of the line, so a surplus word ends up in the group or the
      // hash and fails the check there.
      std::vector<std::string_view> f = fields(rest, before ? 6 : 3);
      ManifestFile* file = f.empty() ? nullptr : fileNamed(f[0]);
      FileIdentity id;
      unsigned mode = 0;
      if (file == nullptr || f.size() != (before ? 6u : 3u) || !readNumber(f[1], id.size) ||
          !isDigest(f[2]) || (before ? !file->before.sha256.empty() : file->after.has_value())) {
        return bad;
      }
      id.sha256 = std::string(f[2]);
      if (before) {
        if (!readNumber(f[3], mode, 8) || mode > 07777 || !readNumber(f[4], id.owner) ||
            !readNumber(f[5], id.group)) {
          return bad;
        }
        id.mode = static_cast<mode_t>(mode);
        file->before = id;
      } else {
        file->after = id;
      }
    } else if (key == "directory") {
      auto path = unescaped(rest);
      if (!path || path->empty() || path->front() != '/') return bad;
      manifest.directories.push_back(*path);
    } else if (key == "made") {
      auto path = unescaped(rest);
      if (!path || path->empty() || path->front() != '/') return bad;
      manifest.madeFiles.push_back(*path);
    } else if (key == "ended" && !manifest.ended) {
      std::vector<std::string_view> f = fields(rest, 2);
      auto ending = f.size() == 2 ? unescaped(f[1]) : std::nullopt;
      // `exitCode` is signed, so "-1" would read well; only 0 to 255, the range of a process's
      // exit status, passes.
      if (!ending || !readNumber(f[0], manifest.exitCode) || manifest.exitCode < 0 ||
          manifest.exitCode > 255) {
        return bad;
      }
      manifest.ended = true;
      // "ended 0 normal end" gives exit code 0 and the ending "normal end", blanks included.
      manifest.ending = *ending;
    } else if (key == "restored" && manifest.restored.empty()) {
      // No ended line is asked for first, so the manifest of a run that was killed can be marked
      // restored as well.
      auto value = unescaped(rest);
      if (!value || value->empty()) return bad;
      manifest.restored = *value;
    } else {
      // Unknown keys land here, as do a second ended or restored line and a first key out of its
      // place.
      return bad;
    }
  }
  // The loop judges only lines that are there; what is missing shows here, by fields still at
  // their empty values.
  if (manifest.sequence == 0) return "it has no sequence line";
  if (manifest.runFolder.empty()) return "it has no folder line";
  if (manifest.begun.empty()) return "it has no begun line";
  for (const ManifestFile& file : manifest.files) {
    if (file.before.sha256.empty()) return "the file " + file.dosName + " has no before line";
    // After lines go with the end of the run: every file has one once it ended, and none has one
    // before.
    if (manifest.ended != file.after.has_value()) {
      return "the file " + file.dosName + " has no after line";
    }
  }
  return "";
}

}  // namespace quelmark
