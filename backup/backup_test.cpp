// Backups and restores, with the real program on real boards: what a run
// keeps, what --restore puts back, and every way a backup can be refused.
#include "backup/backup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/sha256.h"
#include "tests/support/boards.h"
#include "tests/support/fixture.h"

namespace quelmark {
namespace {

using testing::Board;
using testing::dataFileOf;
using testing::directoryOf;
using testing::FixtureFolder;
using testing::oldRecords;
using testing::Package;
using testing::recordSizeOf;
using testing::runQuelmark;
using testing::withArgs;
using testing::writeBoard;
namespace fs = std::filesystem;

// --- The manifest --------------------------------------------------------------

std::string digestOf(std::string_view text) {
  // An instance serves one digest: the text is fed in a single update, and finishHex gives the hex
  // form that a manifest's check line carries.
  Sha256 hash;
  // The length is passed along with the pointer, so a text with a zero byte inside is hashed to
  // its end.
  hash.update(ConstBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return hash.finishHex();
}

// A manifest with every kind of field filled in, for the round trip and as the sound text that the
// damage cases start from. Its values are picked to be hard to write down: spaces in paths, a
// percent sign, a line break, and bytes outside printable ASCII.
Manifest sampleManifest() {
  Manifest manifest;
  manifest.sequence = 42;
  manifest.runFolder = "/home/sysop/bbs run";
  manifest.folderId = "2049:131074";
  manifest.begun = "2026-12-24 16:09:37 UTC";
  // The sizes fit a small Renegade board, whose records are 272 bytes long: 1088 is 4 records
  // before a run, 1904 is 7 after it, the 4 old ones and 3 new.
  FileIdentity before{1088, std::string(64, 'a'), 0640, 1000, 100};
  FileIdentity after{1904, std::string(64, 'b'), 0, 0, 0};
  manifest.files.push_back({"MBASES.DAT", "/home/sysop/dos/c/RG/DATA/MBASES.DAT", before, after});
  // In a format of lines split at spaces this path would fall apart if it were written raw: the
  // space would end the field and the line break the line. The percent sign has to survive as
  // well, since it starts an escape.
  manifest.files.push_back({"AREAFILE.GE", "/home/sysop/my gecho/100%\n\x7F\xE9", before, after});
  manifest.directories = {"/home/sysop/dos/c/RG/MSGS/GENERAL", "/home/sysop/a b"};
  manifest.madeFiles = {"/home/sysop/dos/c/RG/MSGS/GENERAL/GENERAL.HDR"};
  manifest.ended = true;
  manifest.exitCode = 3;
  manifest.ending = "Error #3: Path not found at 1A2B:0042.";
  manifest.unchanged = true;
  manifest.restored = "2026-12-24 17:00:00 UTC";
  return manifest;
}

// Flattens a manifest into one string, so that two can be compared with a single EXPECT_EQ and a
// failure prints both in full.
std::string describeManifest(const Manifest& m) {
  std::string out = std::to_string(m.sequence) + "|" + m.runFolder + "|" + m.folderId + "|" +
                    std::to_string(m.unchanged) + "|" + m.begun + "|" + std::to_string(m.ended) +
                    "|" + std::to_string(m.exitCode) + "|" + m.ending + "|" + m.restored;
  for (const ManifestFile& f : m.files) {
    out += "|" + f.dosName + "," + f.hostPath + "," + std::to_string(f.before.size) + "," +
           f.before.sha256 + "," + std::to_string(f.before.mode) + "," +
           std::to_string(f.before.owner) + "," + std::to_string(f.before.group);
    // A missing after state adds nothing, so a file that lost or gained one on the way gives a
    // different string. Of the after state only the size and the hash take part; its mode and
    // owners are not compared.
    if (f.after) out += "," + std::to_string(f.after->size) + "," + f.after->sha256;
  }
  for (const std::string& d : m.directories) out += "|" + d;
  for (const std::string& f : m.madeFiles) out += "|made " + f;
  return out;
}

// Two shapes of manifest have to survive the trip: one of a run that ended, and one of a run still
// under way, which has no after states to write.
TEST(ManifestTest, EveryFieldComesBackAsItWasWritten) {
  for (bool ended : {true, false}) {
    Manifest manifest = sampleManifest();
    // Takes out what is known only at the end of a run. The files' before states stay, as they are
    // what a restore of an unfinished run works from.
    if (!ended) {
      manifest.ended = false;
      manifest.ending.clear();
      manifest.exitCode = 0;
      manifest.unchanged = false;
      manifest.directories.clear();
      for (ManifestFile& file : manifest.files) file.after.reset();
    }
    std::string text = encodeManifest(manifest);
    // The sample path holds the byte 0xE9, so finding it raw in the text would mean the encoder
    // let it through.
    EXPECT_EQ(text.find('\xE9'), std::string::npos) << "bytes above 126 are escaped";
    Manifest read;
    // An empty answer from decodeManifest means success; otherwise it is the complaint, which the
    // assertion then shows together with the text.
    ASSERT_EQ(decodeManifest(text, read), "") << text;
    EXPECT_EQ(describeManifest(read), describeManifest(manifest));
  }
}

// A body with its check line recomputed: what a careful hand-edit makes.
std::string signedManifest(const std::string& body) {
  // The digest covers the body up to and including its last line break, and the check line itself
  // is left out of it. A body must therefore end in a line break, or the word "check" would run on
  // from its last line.
  return body + "check " + digestOf(body) + "\n";
}

// The early cases break the text under its check line. Those built with signedManifest carry a
// right check line, so their refusal must come from what the lines say. The control byte case
// gives its length by hand, 18 + 11 + 16 + 8 = 53 bytes, because a string made from the bare
// literal would stop at the zero byte.
TEST(ManifestTest, DamagedOrEditedManifestsAreRefused) {
  const std::string good = encodeManifest(sampleManifest());
  const std::string sha(64, 'c');
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() / 2)},
      {"one byte changed",
       [&] {
         std::string text = good;
         // Flipping the lowest bit keeps the length and the number of lines, so nothing but the
         // byte itself differs from the good text.
         text[30] ^= 1;
         return text;
       }()},
      {"a line removed and the check left",
       [&] {
         std::string text = good;
         // The count runs from the word to the line break after it, and the + 1 takes that break
         // too. What is left is a well-formed text with one line fewer, not one with an empty line
         // in it.
         text.erase(text.find("directory"),
                    text.find('\n', text.find("directory")) - text.find("directory") + 1);
         return text;
       }()},
      {"another version", signedManifest("quelmark backup 1\nbegun x\n")},
      {"a bare control byte in a path",
       signedManifest(
           std::string("quelmark backup 2\nsequence 1\nfolder 1:2 /r\0x\nbegun x\n", 53))},
      {"a folder that is not device:inode",
       signedManifest("quelmark backup 2\nsequence 1\nfolder %2049:12 /r\nbegun x\n")},
      {"no sequence", signedManifest("quelmark backup 2\nfolder 1:2 /r\nbegun x\n")},
      {"no folder", signedManifest("quelmark backup 2\nsequence 1\nbegun x\n")},
      {"no begun line", signedManifest("quelmark backup 2\nsequence 1\nfolder 1:2 /r\n")},
      {"a name that is no board file",
       signedManifest("quelmark backup 2\nsequence 1\nfolder 1:2 /r\nbegun x\nfile "
                      "../../etc/passwd /etc/passwd\n")},
      {"a relative host path",
       signedManifest(
           "quelmark backup 2\nsequence 1\nfolder 1:2 /r\nbegun x\nfile MBASES.DAT a/b\n")},
      {"a file without its before line",
       signedManifest(
           "quelmark backup 2\nsequence 1\nfolder 1:2 /r\nbegun x\nfile MBASES.DAT /a\n")},
      {"a hash that is not one",
       signedManifest("quelmark backup 2\nsequence 1\nfolder 1:2 /r\nbegun x\nfile MBASES.DAT /a\n"
                      "before MBASES.DAT 10 xyz 0644 0 0\n")},
      {"an ended run without an after line",
       signedManifest("quelmark backup 2\nsequence 1\nfolder 1:2 /r\nbegun x\nfile MBASES.DAT "
                      "/a\nbefore MBASES.DAT 10 " +
                      sha + " 0644 0 0\nended 0 normal end\n")},
      {"an exit code beyond 255",
       signedManifest("quelmark backup 2\nsequence 1\nfolder 1:2 /r\nbegun x\nended 300 x\n")},
      {"a bad escape",
       signedManifest("quelmark backup 2\nsequence 1\nfolder 1:2 /r\nbegun x\ndirectory /a%0\n")},
      {"an unknown line",
       signedManifest("quelmark backup 2\nsequence 1\nfolder 1:2 /r\nbegun x\nremark hello\n")},
  };
  for (const auto& c : cases) {
    Manifest read;
    // Any complaint will do here; the wording is not checked. A case that decodes without one
    // fails under its label.
    EXPECT_NE(decodeManifest(c.text, read), "") << c.label;
  }
}

// --- Runs and restores -----------------------------------------------------------

constexpr Board kBoards[] = {{Package::renegade, 4, 3}, {Package::iniquity, 4, 3}};

// Serves the two boards of kBoards: whatever is not Renegade is called Iniquity, so a third
// package would need a branch of its own.
const char* nameOf(Package package) {
  return package == Package::renegade ? "Renegade with GEcho" : "Iniquity with GEcho";
}

// Fills the board's message base file with old records of the package's own record size, so that a
// run has existing content to keep and a restore has something to bring back.
void writeSmallBoard(const FixtureFolder& folder, const Board& board) {
  writeBoard(folder, board, oldRecords(board.oldRecords, recordSizeOf(board.package)));
}

// The run folder as the sysop sees it, without the backups.
std::map<std::string, std::string> boardOf(const FixtureFolder& folder) {
  // A run adds a folder under backups/ and a restore rewrites a manifest there. Leaving that
  // folder out lets the tests demand that the rest is equal to the last byte.
  return folder.snapshot("backups");
}

using Snapshot = std::map<std::string, std::string>;

// The entries in which two snapshots differ, so that a failure names them.
std::string differences(const Snapshot& a, const Snapshot& b) {
  // An empty result means the snapshots are equal, which is how the tests use it. With a = {x:1,
  // y:2} and b = {x:1, y:3, z:4} the result is " y +z": y differs, and z is in b alone.
  std::string out;
  for (const auto& [name, content] : a) {
    auto other = b.find(name);
    // An entry that is gone from b and one whose content differs are reported alike, by the bare
    // name.
    if (other == b.end() || other->second != content) out += " " + name;
  }
  for (const auto& [name, content] : b) {
    // Shared names were compared in the first loop, so this one adds only what b has beyond a,
    // marked with a plus.
    if (!a.contains(name)) out += " +" + name;
  }
  return out;
}

// The names come in the order of their sequence numbers, oldest first. The tests lean on that when
// they take back() for the newest run and front() for the oldest one kept.
std::vector<std::string> backupsIn(const FixtureFolder& folder) {
  int error = 0;
  std::vector<std::string> names = backupNames(folder.path(), error);
  EXPECT_EQ(error, 0);
  return names;
}

// A manifest that cannot be read fails the calling test here, but the test goes on with whatever
// was filled in. So this is called while the manifest is still sound.
Manifest manifestOf(const FixtureFolder& folder, const std::string& name) {
  Manifest manifest;
  int error = 0;
  EXPECT_EQ(readManifest(folder.path(), name, manifest, error), "");
  return manifest;
}

// Goes through both packages, and for each through a run that ends normally and one that stops
// halfway with exit code 3. Either way the restore must give back the exact board from before the
// run.
TEST(BackupRunTest, ARestorePutsBackEveryFileAndRemovesTheNewDirectories) {
  for (const Board& board : kBoards) {
    for (bool stops : {false, true}) {
      SCOPED_TRACE(std::string(nameOf(board.package)) + (stops ? ", stopped with 3" : ""));
      FixtureFolder folder;
      writeSmallBoard(folder, board);
      // The message root missing: the first base's record and area are
      // written, then its directory cannot be made.
      if (stops) fs::remove(folder.file("MSGS"));
      // Taken after the message root may have been removed, so in the stopped case a restore is
      // not expected to bring that folder back.
      const auto before = boardOf(folder);

      auto run = runQuelmark(folder.path());
      ASSERT_EQ(run.exitCode, stops ? 3 : 0) << run.out << run.err;
      // Without a real change to the board, the comparison after the restore would pass even if
      // the restore did nothing.
      ASSERT_NE(differences(boardOf(folder), before), "");
      std::vector<std::string> names = backupsIn(folder);
      ASSERT_EQ(names.size(), 1u);
      // The files the run writes, and nothing else.
      std::set<std::string> kept;
      // Looks at the folder on disk and not at the manifest, so a stray temporary or a copy the
      // manifest does not list would show up as well.
      for (const auto& entry : fs::directory_iterator(folder.file("backups/" + names[0]))) {
        kept.insert(entry.path().filename().string());
      }
      const char* bbsFile = board.package == Package::renegade ? "MBASES.DAT" : "MSGAREA.DAT";
      // Compared as whole sets: a file too many fails just as a missing one does.
      EXPECT_EQ(kept, (std::set<std::string>{bbsFile, "AREAFILE.GE", "AREAFILE.GEX", "manifest",
                                             "journal"}));
      Manifest manifest = manifestOf(folder, names[0]);
      EXPECT_TRUE(manifest.ended);
      EXPECT_EQ(manifest.exitCode, stops ? 3 : 0);
      // The finished run makes one directory for each of its 3 bases. The stopped run fails at the
      // first, so it has none to list.
      EXPECT_EQ(manifest.directories.size(), stops ? 0u : 3u);
      // The copy must hold the bytes from before the run, not those the run wrote. With at() a
      // wrong path throws, where operator[] could not be used on a const map.
      EXPECT_EQ(folder.read("backups/" + names[0] + "/" + bbsFile),
                before.at(dataFileOf(board.package)));

      auto restore = runQuelmark(folder.path(), withArgs({"--restore"}));
      EXPECT_EQ(restore.exitCode, 0) << restore.err;
      EXPECT_EQ(differences(boardOf(folder), before), "");
      // The restore notes its time in the manifest. That mark is what takes the backup out of the
      // choice for the next plain --restore.
      EXPECT_FALSE(manifestOf(folder, names[0]).restored.empty());
      // A second restore has nothing left to take.
      auto again = runQuelmark(folder.path(), withArgs({"--restore"}));
      EXPECT_EQ(again.exitCode, backupexit::kFailed);
      EXPECT_NE(again.err.find("no backup left"), std::string::npos) << again.err;
      EXPECT_EQ(differences(boardOf(folder), before), "");
    }
  }
}

// A run's after states are compared with the files as they now stand. One that no longer matches
// means somebody wrote since, and a restore would throw that work away, so it takes --force.
TEST(BackupRunTest, ARestoreRefusesABoardChangedSinceTheRunUnlessForced) {
  FixtureFolder folder;
  writeSmallBoard(folder, kBoards[0]);
  const auto before = boardOf(folder);
  ASSERT_EQ(runQuelmark(folder.path()).exitCode, 0);
  // The tosser has written an area since.
  std::ofstream(folder.file("GECHO/AREAFILE.GEX"), std::ios::app) << "0123456789";
  // The state to hold the refused restore to: the finished run's board with the ten appended
  // bytes.
  const auto changed = boardOf(folder);

  auto refused = runQuelmark(folder.path(), withArgs({"--restore"}));
  EXPECT_EQ(refused.exitCode, backupexit::kFailed);
  EXPECT_NE(refused.err.find("AREAFILE.GEX"), std::string::npos) << refused.err;
  // Only the file that changed may be named. MBASES.DAT is still as the run left it, and listing
  // it would send the sysop looking in the wrong place.
  EXPECT_EQ(refused.err.find("MBASES.DAT"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(differences(boardOf(folder), changed), "") << "nothing is restored";

  auto forced = runQuelmark(folder.path(), withArgs({"--restore", "--force"}));
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  // The forced restore goes back to the state before the run, so the ten bytes appended since are
  // gone too.
  EXPECT_EQ(differences(boardOf(folder), before), "");
}

// Two runs are made one after the other and the first one's backup is asked for by name. Undoing
// it means undoing the second run as well, and the file must come back with its own mode and
// owner.
TEST(BackupRunTest, AnOlderBackupUndoesEveryLaterRunAndModesAndOwnersStay) {
  FixtureFolder folder;
  writeSmallBoard(folder, kBoards[1]);
  // An uncommon mode, readable for others but not for the group, which a newly made file would
  // hardly get by itself. If it is there after the restore, it was carried over on purpose.
  chmod(folder.file(dataFileOf(Package::iniquity)).c_str(), 0604);
  const auto before = boardOf(folder);
  ASSERT_EQ(runQuelmark(folder.path()).exitCode, 0);
  // A different list, so that the second run has something of its own to write. A run that changes
  // nothing would leave no backup, and two are needed.
  folder.write("base.lst", std::string("LATER LATER A later base\r\n"));
  ASSERT_EQ(runQuelmark(folder.path()).exitCode, 0);
  std::vector<std::string> names = backupsIn(folder);
  ASSERT_EQ(names.size(), 2u);
  // The sequence number stands first in the name, padded with zeros, so plain string order is the
  // order of the runs.
  EXPECT_LT(names[0], names[1]);

  auto restore = runQuelmark(folder.path(), withArgs({"--restore", names[0]}));
  EXPECT_EQ(restore.exitCode, 0) << restore.err;
  // The list was replaced by the test and not by a run, so no backup holds the old one. The
  // expected state takes the list as it now is.
  auto expected = before;
  expected["base.lst"] = folder.read("base.lst");
  EXPECT_EQ(differences(boardOf(folder), expected), "");
  struct stat st {};
  ASSERT_EQ(stat(folder.file(dataFileOf(Package::iniquity)).c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions along with the set-ID and sticky
  // bits.
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(st.st_uid, geteuid());
  // Both backups count as restored, the later one too, although only the first was named.
  // Otherwise the next plain --restore would take up a run that is already undone.
  for (const std::string& name : names) EXPECT_FALSE(manifestOf(folder, name).restored.empty());

  auto list = runQuelmark(folder.path(), withArgs({"--list-backups"}));
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_NE(list.out.find(names[0] + "\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("MSGAREA.DAT, AREAFILE.GE, AREAFILE.GEX"), std::string::npos);
  EXPECT_NE(list.out.find("normal end (exit code 0)"), std::string::npos) << list.out;
  // A name is not a path: the same backup reached through ../ is turned down.
  auto unknown = runQuelmark(folder.path(), withArgs({"--restore", "../" + names[0]}));
  EXPECT_EQ(unknown.exitCode, backupexit::kFailed);
}

// A directory the run made is removed only while it is empty. One that has been used since is left
// with its content, and the restore still ends with 0 after saying so.
TEST(BackupRunTest, ARestoreKeepsAndNamesADirectoryThatIsNoLongerEmpty) {
  FixtureFolder folder;
  writeSmallBoard(folder, kBoards[0]);
  ASSERT_EQ(runQuelmark(folder.path()).exitCode, 0);
  folder.write(directoryOf(1) + "/00000001.MSG", std::string("a message"));
  auto restore = runQuelmark(folder.path(), withArgs({"--restore"}));
  EXPECT_EQ(restore.exitCode, 0) << restore.err;
  // The message shows the resolved path, which differs from the fixture's own when a part of that
  // is a link.
  const std::string kept = fs::canonical(folder.file(directoryOf(1))).string();
  EXPECT_NE(restore.out.find("kept the directory " + kept + ": not empty"), std::string::npos)
      << restore.out;
  EXPECT_EQ(folder.read(directoryOf(1) + "/00000001.MSG"), "a message");
  // The full directory does not stop the cleaning up: its neighbours on both sides, still empty,
  // are removed.
  EXPECT_FALSE(folder.exists(directoryOf(0)));
  EXPECT_FALSE(folder.exists(directoryOf(2)));
}

// The newest backup's manifest as an interrupted run leaves it.
void interrupt(const FixtureFolder& folder, const std::string& name) {
  // Rewrites the manifest alone, with a fresh check line; the copies and the journal stay as the
  // finished run left them. So the text decodes without complaint and says that the run never
  // ended.
  Manifest manifest = manifestOf(folder, name);
  manifest.ended = false;
  manifest.ending.clear();
  manifest.exitCode = 0;
  manifest.directories.clear();
  // With no after states a restore has nothing to compare the board with, which is why it goes
  // ahead later without --force.
  for (ManifestFile& file : manifest.files) file.after.reset();
  folder.write("backups/" + name + "/manifest", encodeManifest(manifest));
}

// Covers two reasons for not starting: the newest backup says its run never ended, or another
// process holds the run folder. Both give the same exit code but different messages.
TEST(BackupRunTest, AnInterruptedRunOrOneInProgressKeepsTheNextFromStarting) {
  FixtureFolder folder;
  writeSmallBoard(folder, kBoards[0]);
  const auto before = boardOf(folder);
  ASSERT_EQ(runQuelmark(folder.path()).exitCode, 0);
  const std::string name = backupsIn(folder).back();
  interrupt(folder, name);
  // Nothing is read beyond the backups: not even a missing list is noticed.
  fs::remove(folder.file("base.lst"));
  // Taken after the list is removed, since that is the state the refused run must leave.
  const auto interrupted = boardOf(folder);

  auto refused = runQuelmark(folder.path());
  EXPECT_EQ(refused.exitCode, backupexit::kRefused);
  EXPECT_EQ(refused.out, "");
  // The message must let the sysop act on it: which backup it is, the command that undoes the run,
  // and the other way out, removing the folder.
  for (const std::string& part :
       {"backups/" + name, std::string("quelmark --restore"), std::string("remove the folder")}) {
    EXPECT_NE(refused.err.find(part), std::string::npos) << part << "\n" << refused.err;
  }
  EXPECT_EQ(differences(boardOf(folder), interrupted), "");
  // The refused run must not have begun a backup either, as that would then be the newest and hide
  // the interrupted one.
  EXPECT_EQ(backupsIn(folder).size(), 1u);

  auto dry = runQuelmark(folder.path(), withArgs({"--dry-run"}));
  EXPECT_NE(dry.out.find("a real run would not start: "), std::string::npos) << dry.out;

  // Another quelmark at work in the folder.
  int held = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
  // The lock belongs to this open descriptor, so the started program, which opens the folder for
  // itself, finds it taken. LOCK_NB makes the test fail at once instead of hanging if the lock
  // cannot be had.
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  // A plain run and a restore are both kept out, so neither can work in the folder while the other
  // does.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"--restore"}}) {
    auto busy = runQuelmark(folder.path(), withArgs(args));
    EXPECT_EQ(busy.exitCode, backupexit::kRefused);
    EXPECT_NE(busy.err.find("in progress"), std::string::npos) << busy.err;
  }
  ::close(held);

  // No after state to compare with: the restore goes ahead.
  auto restore = runQuelmark(folder.path(), withArgs({"--restore"}));
  EXPECT_EQ(restore.exitCode, 0) << restore.err;
  EXPECT_NE(restore.out.find("interrupted"), std::string::npos) << restore.out;
  auto expected = before;
  // The test deleted the list itself and no backup holds it, so it stays gone.
  expected.erase("base.lst");
  EXPECT_EQ(differences(boardOf(folder), expected), "");
}

// Old backups are cleared away only when a run ends normally. The test first has a run stop, which
// must remove none, and then lets one finish.
TEST(BackupRunTest, OnlyTheNewestTenAreKeptAfterANormalEnd) {
  FixtureFolder folder;
  writeSmallBoard(folder, kBoards[0]);
  // Eleven older backups of a run that found nothing to write, and an entry
  // that is not a backup.
  Manifest old;
  // One manifest serves for all eleven: the loop changes just its sequence number and the folder
  // name that goes with it.
  old.begun = "2020-01-01 00:00:00 UTC";
  old.ended = true;
  old.ending = "normal end";
  std::vector<std::string> olds;
  // These backups claim to be of another run folder. They are counted and cleared all the same.
  old.runFolder = "/elsewhere";
  old.folderId = "1:1";
  for (int i = 0; i < 11; ++i) {
    old.sequence = static_cast<std::uint64_t>(i + 1);
    // Pads the number to six digits: i = 0 gives "000001" and i = 10 gives "000011".
    olds.push_back("0000" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) +
                   "-20200101-000000");
    folder.write("backups/" + olds.back() + "/manifest", encodeManifest(old));
  }
  folder.write("backups/notes.txt", std::string("mine"));
  folder.write("base.lst", std::string("A a x\r\n"));
  // Without the message root the run stops with 3, after its backup has been made. That backup is
  // the twelfth.
  fs::remove(folder.file("MSGS"));
  ASSERT_EQ(runQuelmark(folder.path()).exitCode, 3);
  EXPECT_EQ(backupsIn(folder).size(), 12u) << "a stopped run removes none";

  // With the root back the next run ends normally. The stopped one does not block it: it recorded
  // its end, unlike an interrupted run.
  folder.makeDirectory("MSGS");
  auto run = runQuelmark(folder.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> names = backupsIn(folder);
  ASSERT_EQ(names.size(), kBackupsKept);
  // Eleven old backups and two runs make 13, numbered 1 to 13. Ten are kept, 4 to 13, so the three
  // lowest go and olds[3], number 4, is now the first.
  EXPECT_EQ(names.front(), olds[3]);
  // Clearing away goes by backup names, so a file of the sysop's own in the folder is left alone.
  EXPECT_EQ(folder.read("backups/notes.txt"), "mine");
}

// --- Bad input ---------------------------------------------------------------------

struct BadCase {
  const char* label;
  // After a finished run of the small Renegade board.
  std::function<void(const FixtureFolder&, const std::string& name)> spoil;
  // The command tried once the backup is spoiled; an empty list means a plain run.
  std::vector<std::string> args;
  // Tells a failure (kFailed) from a run that declines to start because of an earlier one
  // (kRefused).
  int code;
  // A piece of the message that must appear on standard error, enough to show that this reason was
  // given and not another.
  const char* says;
  // A cap on how large a file the program may write plays the part of a full disk. Most cases
  // leave it unset.
  std::optional<rlim_t> fileSizeLimit = std::nullopt;
};

// Each case gets its own board and a finished run, spoils one thing, and then runs one command.
// The command must fail with the right words and leave the board as the run had left it.
TEST(BackupRunTest, BadBackupsGiveAClearMessageAndLeaveTheBoardAsItIs) {
  const BadCase cases[] = {
      {"a damaged manifest",
       [](const FixtureFolder& f, const std::string& name) {
         std::string text = f.read("backups/" + name + "/manifest");
         // In a line such as "before MBASES.DAT 1088 ..." offset 20 is the third digit of the
         // size, and the flip turns 1088 into 1098. That is still a well-formed number, so the
         // check line has to catch it.
         text[text.find("before") + 20] ^= 1;
         f.write("backups/" + name + "/manifest", text);
       },
       {"--restore"},
       backupexit::kFailed,
       "damaged or edited"},
      {"a damaged manifest, then a run",
       [](const FixtureFolder& f, const std::string& name) {
         // The lines are sound but the check line is missing. The next run cannot learn from it
         // whether the earlier run ended, so it does not start.
         f.write("backups/" + name + "/manifest",
                 std::string("quelmark backup 2\nsequence 1\nfolder 1:2 /r\nbegun x\n"));
       },
       {},
       backupexit::kRefused,
       "cannot tell how its run ended"},
      {"a missing copy",
       [](const FixtureFolder& f, const std::string& name) {
         // The manifest still lists the file, so the restore has to notice the gap before it
         // writes to the board.
         fs::remove(f.file("backups/" + name + "/AREAFILE.GE"));
       },
       {"--restore"},
       backupexit::kFailed,
       "the copy of AREAFILE.GE cannot be read"},
      {"a copy of other bytes",
       [](const FixtureFolder& f, const std::string& name) {
         // One record's length of other bytes, where the manifest has the size and hash of all 4
         // records. The copy can be read, so only the comparison shows that it is wrong.
         f.write("backups/" + name + "/MBASES.DAT", std::string(272, 'x'));
       },
       {"--restore"},
       backupexit::kFailed,
       "damaged"},
      {"backups a file",
       [](const FixtureFolder& f, const std::string&) {
         // The whole folder makes way for a plain file of the same name, so a run has nowhere to
         // put its copies.
         fs::remove_all(f.file("backups"));
         f.write("backups", std::string("a file"));
       },
       {},
       backupexit::kFailed,
       "is not a folder"},
      {"a full disk while restoring",
       [](const FixtureFolder&, const std::string&) {},
       {"--restore"},
       backupexit::kFailed,
       "cannot be written anew",
       1024},  // below MBASES.DAT's 1,088 bytes before the run
      {"no backup of that name",
       [](const FixtureFolder&, const std::string&) {},
       {"--restore", "20200101-000000"},
       backupexit::kFailed,
       "there is no backup 20200101-000000"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.label);
    FixtureFolder folder;
    writeSmallBoard(folder, kBoards[0]);
    ASSERT_EQ(runQuelmark(folder.path()).exitCode, 0);
    // The name is looked up while the backup is still sound. Afterwards it may not be readable,
    // and the helper itself would fail the test.
    c.spoil(folder, backupsIn(folder).empty() ? "" : backupsIn(folder).back());
    // Taken after the spoiling, so the comparison below shows what the command did and not what
    // the case did.
    const auto board = boardOf(folder);
    testing::ProcessOptions options = withArgs(c.args);
    options.fileSizeLimit = c.fileSizeLimit;
    auto result = runQuelmark(folder.path(), options);
    EXPECT_EQ(result.exitCode, c.code) << result.out << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(differences(boardOf(folder), board), "");
    EXPECT_FALSE(folder.exists("backups/restoring")) << "a refused restore leaves none to finish";
  }
}

// Uses 40 old records in place of 4, so that the copy is too large for the limit: 40 x 272 =
// 10,880 bytes against 4,096. The 1,088 bytes of the small board would fit, and the run would get
// past its copying.
TEST(BackupRunTest, AFullDiskWhileCopyingStopsTheRunBeforeItChangesAnything) {
  FixtureFolder folder;
  writeBoard(folder, {Package::renegade, 40, 3}, oldRecords(40, recordSizeOf(Package::renegade)));
  const auto before = boardOf(folder);
  testing::ProcessOptions options;
  options.fileSizeLimit = 4096;  // below MBASES.DAT's 10,880 bytes
  auto run = runQuelmark(folder.path(), options);
  // The stop is reported in the two places a sysop looks: the board program's error on standard
  // output, and on standard error the assurance that nothing was changed.
  EXPECT_EQ(run.exitCode, 101) << run.out;
  EXPECT_NE(run.out.find("Error #101: Disk write error"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("stopped before it changed anything"), std::string::npos) << run.err;
  EXPECT_EQ(differences(boardOf(folder), before), "");
  EXPECT_TRUE(backupsIn(folder).empty()) << "no half backup is left";
}

// A dry run says which files would be copied but makes no folder for them; --no-backup makes no
// folder either and still does the work.
TEST(BackupRunTest, NoBackupMakesNoneAndADryRunNamesTheOneARunWouldMake) {
  FixtureFolder folder;
  writeSmallBoard(folder, kBoards[0]);
  auto dry = runQuelmark(folder.path(), withArgs({"--dry-run"}));
  EXPECT_NE(dry.out.find("Backup: a real run would first copy MBASES.DAT AREAFILE.GE "
                         "AREAFILE.GEX into backups/"),
            std::string::npos)
      << dry.out;
  EXPECT_FALSE(folder.exists("backups"));
  auto run = runQuelmark(folder.path(), withArgs({"--no-backup"}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(folder.exists("backups"));
  // Shows that the run without a backup did add its bases and did not simply end early.
  EXPECT_TRUE(folder.isDirectory(directoryOf(0)));
}

// Declared ahead for the test of made files; the body stands with the hostile folders, where most
// of its callers are.
void forge(const FixtureFolder& folder, const std::string& name,
           const std::function<void(Manifest&)>& change);

// A backup of a run that wrote nothing would be the newest, and a plain --restore would spend
// itself on it. So it is taken away again, both after a normal end and after a stop.
TEST(BackupRunTest, ARunThatChangedNothingLeavesNoBackup) {
  for (const char* list : {"", "; only a comment\r\n"}) {
    SCOPED_TRACE(std::string("base.lst: \"") + list + "\"");
    FixtureFolder folder;
    writeSmallBoard(folder, kBoards[0]);
    folder.write("base.lst", std::string(list));
    const auto before = boardOf(folder);
    auto run = runQuelmark(folder.path(), withArgs({"--no-pause"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(backupsIn(folder).empty());
    EXPECT_EQ(differences(boardOf(folder), before), "");
  }
  // A stop before the first write: an insert position below 1.
  FixtureFolder folder;
  writeSmallBoard(folder, kBoards[0]);
  // The line is appended to the settings already there. With a position of 0 the run gives up with
  // exit code 10 before it writes.
  folder.write("quelmark.ini", folder.read("quelmark.ini") + "INSERTBEFORE=0\r\n");
  auto run = runQuelmark(folder.path(), withArgs({"--no-pause"}));
  EXPECT_EQ(run.exitCode, 10) << run.out;
  EXPECT_TRUE(backupsIn(folder).empty());
  // So the first --restore after it undoes the run before.
  EXPECT_EQ(runQuelmark(folder.path(), withArgs({"--restore"})).exitCode, backupexit::kFailed);
}

// The ordinary run here makes no such files. The test puts two in a directory the run made, one
// empty and one with content, and then has the manifest say that the run made them.
TEST(BackupRunTest, ARestoreRemovesTheFilesItsRunMadeWhileTheyAreEmpty) {
  FixtureFolder folder;
  writeSmallBoard(folder, kBoards[0]);
  ASSERT_EQ(runQuelmark(folder.path(), withArgs({"--no-pause"})).exitCode, 0);
  const std::string name = backupsIn(folder).back();
  folder.write(directoryOf(0) + "/B000.HDR", std::string());
  folder.write(directoryOf(0) + "/B000.DAT", std::string("a message since"));
  // The manifest holds full, resolved paths, so the forged entries and the expected message are
  // built from the resolved root.
  const std::string root = fs::canonical(folder.path()).string() + "/";
  forge(folder, name, [&](Manifest& m) {
    m.madeFiles = {root + directoryOf(0) + "/B000.HDR", root + directoryOf(0) + "/B000.DAT"};
  });
  auto restore = runQuelmark(folder.path(), withArgs({"--restore"}));
  EXPECT_EQ(restore.exitCode, 0) << restore.err;
  // The empty file goes and the one with content stays, by the same rule as for directories.
  EXPECT_FALSE(folder.exists(directoryOf(0) + "/B000.HDR"));
  EXPECT_EQ(folder.read(directoryOf(0) + "/B000.DAT"), "a message since");
  EXPECT_NE(restore.out.find("kept the file " + root + directoryOf(0) + "/B000.DAT: not empty"),
            std::string::npos)
      << restore.out;
  EXPECT_TRUE(folder.isDirectory(directoryOf(0))) << "kept for the file in it";
}

// A missing file counts as a change since the run, so the restore asks for --force. With it the
// file is made again from the copy.
TEST(BackupRunTest, ABoardFileGoneMissingSinceIsWrittenAnewWhenForced) {
  FixtureFolder folder;
  writeSmallBoard(folder, kBoards[0]);
  const auto before = boardOf(folder);
  ASSERT_EQ(runQuelmark(folder.path(), withArgs({"--no-pause"})).exitCode, 0);
  fs::remove(folder.file("GECHO/AREAFILE.GEX"));
  auto refused = runQuelmark(folder.path(), withArgs({"--restore"}));
  EXPECT_EQ(refused.exitCode, backupexit::kFailed);
  EXPECT_NE(refused.err.find("AREAFILE.GEX"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("is missing"), std::string::npos) << refused.err;
  EXPECT_FALSE(folder.exists("GECHO/AREAFILE.GEX"));
  auto forced = runQuelmark(folder.path(), withArgs({"--restore", "--force"}));
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(differences(boardOf(folder), before), "");
  struct stat st {};
  ASSERT_EQ(stat(folder.file("GECHO/AREAFILE.GEX").c_str(), &st), 0);
  // The file that had an owner is gone, so the new one belongs to whoever runs the restore.
  EXPECT_EQ(st.st_uid, geteuid()) << "owned by the sysop who restores";
}

// --- Hostile backup folders ---------------------------------------------------------

// Rewrites a backup's manifest as a careful forger would, check line and all.
void forge(const FixtureFolder& folder, const std::string& name,
           const std::function<void(Manifest&)>& change) {
  // The manifest must still be readable when this is called. It is encoded afresh after the
  // change, so the check line fits, and a refusal has to come from the changed entry itself.
  Manifest manifest = manifestOf(folder, name);
  change(manifest);
  folder.write("backups/" + name + "/manifest", encodeManifest(manifest));
}

// Gives a reference into the manifest, so a caller changes the entry in place; it holds as long as
// the list of files does not grow.
ManifestFile& fileIn(Manifest& manifest, const std::string& dosName) {
  for (ManifestFile& file : manifest.files) {
    if (file.dosName == dosName) return file;
  }
  // Throws instead of returning nothing: a mistyped name would otherwise leave the manifest
  // unchanged, and the case would test an honest backup.
  throw std::runtime_error("no " + dosName + " in the manifest");
}

struct HostileCase {
  const char* label;
  // After a finished run of the small Renegade board; `host` is a folder
  // elsewhere on the host, with a file "target" and an empty folder "empty".
  std::function<void(const FixtureFolder& run, const std::string& name, const FixtureFolder& host)>
      spoil;
  // The words that show the restore stopped for this case's own reason. The exit code is the same
  // for all of them.
  const char* says;
};

// The restore is tried with --force throughout. That option is for boards changed since the run,
// and it must not get past a folder that is wrong in itself.
TEST(BackupHostileTest, EveryForgedOrLinkedFolderIsRefusedAndNothingAnywhereChanges) {
  // Moves the real thing aside and puts a link to it in its place. Through the link everything
  // still reads as before, so the link alone is the ground for refusal.
  auto relink = [](const std::string& path, const std::string& to) {
    fs::rename(path, to);
    fs::create_symlink(to, path);
  };
  const HostileCase cases[] = {
      {"a file outside the board that exists",
       [](const FixtureFolder& f, const std::string& name, const FixtureFolder& host) {
         forge(f, name, [&](Manifest& m) {
           // An existing file on the host, which a restore that followed the manifest would
           // overwrite with the board's old records.
           fileIn(m, "MBASES.DAT").hostPath = fs::canonical(host.file("target")).string();
         });
       },
       "this folder's settings name"},
      {"a file outside the board that does not exist",
       [](const FixtureFolder& f, const std::string& name, const FixtureFolder& host) {
         forge(f, name, [&](Manifest& m) {
           // Only the folder can be resolved, as canonical() needs a path that exists; the new
           // name is added behind it.
           fileIn(m, "MBASES.DAT").hostPath = fs::canonical(host.path()).string() + "/new";
         });
       },
       "this folder's settings name"},
      {"another run folder's backup",
       [](const FixtureFolder& f, const std::string& name, const FixtureFolder& host) {
         forge(f, name, [&](Manifest& m) {
           m.runFolder = host.path();
           // The folder's path and its device and inode numbers are changed together, so the two
           // agree with each other and differ only from the folder the restore is run in.
           m.folderId = folderIdOf(host.path());
         });
       },
       "was made in the run folder"},
      {"a set-user-ID mode",
       [](const FixtureFolder& f, const std::string& name, const FixtureFolder&) {
         // 04755 is the set-user-ID bit, 04000, on top of the ordinary 0755.
         forge(f, name, [](Manifest& m) { fileIn(m, "MBASES.DAT").before.mode = 04755; });
       },
       "set-user-ID"},
      {"a set-group-ID mode",
       [](const FixtureFolder& f, const std::string& name, const FixtureFolder&) {
         // 02644 is the set-group-ID bit, 02000, on top of 0644. It is set on another board file,
         // so the check cannot be for the first one alone.
         forge(f, name, [](Manifest& m) { fileIn(m, "AREAFILE.GE").before.mode = 02644; });
       },
       "set-group-ID"},
      {"another owner",
       [](const FixtureFolder& f, const std::string& name, const FixtureFolder&) {
         forge(f, name, [](Manifest& m) { fileIn(m, "MBASES.DAT").before.owner = 12345; });
       },
       "never gives a file away"},
      {"a directory outside the board",
       [](const FixtureFolder& f, const std::string& name, const FixtureFolder& host) {
         forge(f, name, [&](Manifest& m) {
           // The folder is there and empty, which is just what a restore removes when the manifest
           // lists it.
           m.directories.push_back(fs::canonical(host.file("empty")).string());
         });
       },
       "outside the board's drives"},
      {"a directory that climbs out with ..",
       [](const FixtureFolder& f, const std::string& name, const FixtureFolder& host) {
         forge(f, name, [&](Manifest& m) {
           // The path begins with the run folder's own and then steps out to the one beside it.
           // Comparing the beginning of the text would let it pass; the dots have to be taken into
           // account.
           m.directories.push_back(fs::canonical(f.path()).string() + "/../" +
                                   fs::path(host.path()).filename().string() + "/empty");
         });
       },
       "outside the board's drives"},
      {"backups/ a link",
       [&](const FixtureFolder& f, const std::string&, const FixtureFolder&) {
         // The link leads to a folder inside the run folder, so it is refused even though it does
         // not point outside.
         relink(f.file("backups"), f.file("elsewhere"));
       },
       "is a symbolic link"},
      {"a backup folder a link",
       [&](const FixtureFolder& f, const std::string& name, const FixtureFolder&) {
         relink(f.file("backups/" + name), f.file("elsewhere"));
       },
       "is a symbolic link"},
      {"the manifest a link",
       [&](const FixtureFolder& f, const std::string& name, const FixtureFolder&) {
         relink(f.file("backups/" + name + "/manifest"), f.file("elsewhere"));
       },
       "is a symbolic link"},
      {"a copy a link to a file elsewhere",
       [](const FixtureFolder& f, const std::string& name, const FixtureFolder& host) {
         fs::remove(f.file("backups/" + name + "/MBASES.DAT"));
         // The copy is replaced by a link to the host's file, whose content could otherwise find
         // its way onto the board.
         fs::create_symlink(host.file("target"), f.file("backups/" + name + "/MBASES.DAT"));
       },
       "symbolic link"},
      {"a manifest others may write",
       [](const FixtureFolder& f, const std::string& name, const FixtureFolder&) {
         // With mode 0666 any user could have written the manifest, and the check line proves
         // nothing about who did.
         chmod(f.file("backups/" + name + "/manifest").c_str(), 0666);
       },
       "may be written by other users"},
      {"backups/ others may write",
       [](const FixtureFolder& f, const std::string&, const FixtureFolder&) {
         chmod(f.file("backups").c_str(), 0777);
       },
       "may be written by other users"},
      {"a repeated sequence number",
       [](const FixtureFolder& f, const std::string& name, const FixtureFolder&) {
         // The first seven characters are the number and its dash, "000001-". The copy keeps them
         // and takes another stamp, so two backups claim the same place in the order.
         fs::copy(f.file("backups/" + name),
                  f.file("backups/" + name.substr(0, 7) + "20991231-235959"));
       },
       "have the same sequence number"},
      {"a folder without a number",
       [](const FixtureFolder& f, const std::string& name, const FixtureFolder&) {
         // Cutting those seven characters off leaves only the stamp, which says nothing of the
         // order of the runs.
         fs::copy(f.file("backups/" + name), f.file("backups/" + name.substr(7)));
       },
       "has no sequence number"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.label);
    FixtureFolder folder;
    FixtureFolder host;
    host.write("target", std::string("the host's own file"));
    host.makeDirectory("empty");
    writeSmallBoard(folder, kBoards[0]);
    ASSERT_EQ(runQuelmark(folder.path(), withArgs({"--no-pause"})).exitCode, 0);
    c.spoil(folder, backupsIn(folder).back(), host);
    // This time the snapshot takes in backups/ too: a refused restore may not touch the manifest
    // or the copies either.
    const auto board = folder.snapshot();
    const auto elsewhere = host.snapshot();
    auto result = runQuelmark(folder.path(), withArgs({"--restore", "--force"}));
    EXPECT_EQ(result.exitCode, backupexit::kFailed) << result.out << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(differences(folder.snapshot(), board), "");
    EXPECT_EQ(differences(host.snapshot(), elsewhere), "");
    // The host's empty folder is looked for by itself, since its removal is what two of the cases
    // ask for.
    EXPECT_TRUE(host.isDirectory("empty"));
  }
}

// A link where the manifest's new version is written is taken away, never
// written through.
TEST(BackupHostileTest, ALinkedManifestNewIsNeverWrittenThrough) {
  // A new manifest is first written as manifest.new and then renamed into place. A restore writes
  // one to note its time, so it comes upon the link laid here.
  FixtureFolder folder;
  FixtureFolder host;
  host.write("target", std::string("the host's own file"));
  writeSmallBoard(folder, kBoards[0]);
  const auto before = boardOf(folder);
  ASSERT_EQ(runQuelmark(folder.path(), withArgs({"--no-pause"})).exitCode, 0);
  const std::string name = backupsIn(folder).back();
  fs::create_symlink(host.file("target"), folder.file("backups/" + name + "/manifest.new"));
  auto restore = runQuelmark(folder.path(), withArgs({"--restore"}));
  EXPECT_EQ(restore.exitCode, 0) << restore.err;
  // Had the link been followed, the host's file would now hold the manifest's text.
  EXPECT_EQ(host.read("target"), "the host's own file");
  EXPECT_EQ(differences(boardOf(folder), before), "");
}

// A copy of the run folder, board and all or with the live board's paths:
// its backups are of the other folder.
TEST(BackupHostileTest, ACopiedRunFolderRestoresNothing) {
  // In the first round the copy has its own board, in the second its settings lead to the live
  // one. In both the manifest still names the folder where the run took place, and that decides.
  for (bool boardToo : {true, false}) {
    SCOPED_TRACE(boardToo ? "the board copied along" : "the settings naming the live board");
    FixtureFolder live;
    writeSmallBoard(live, kBoards[0]);
    ASSERT_EQ(runQuelmark(live.path(), withArgs({"--no-pause"})).exitCode, 0);
    FixtureFolder copy;
    fs::copy(live.path(), copy.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (!boardToo) {
      // The copy's settings name the live board by host paths.
      std::string ini = copy.read("quelmark.ini");
      const std::string root = fs::canonical(live.path()).string();
      // Rewrites each setting behind its equals sign: "BBSPATH=bbs" becomes "BBSPATH=", the live
      // folder's resolved path, a slash and "bbs".
      for (const char* key : {"BBSPATH=bbs", "TOSSERPATH=gecho", "ECHOMAILPATH=msgs\\"}) {
        std::string k = key;
        std::size_t at = ini.find(k);
        // A setting not found in this form is passed over and keeps its value.
        if (at == std::string::npos) continue;
        std::size_t eq = k.find('=');
        ini.replace(at, k.size(), k.substr(0, eq + 1) + root + "/" + k.substr(eq + 1));
      }
      copy.write("quelmark.ini", ini);
    }
    const auto liveBoard = live.snapshot();
    const auto copied = copy.snapshot();
    auto restore = runQuelmark(copy.path(), withArgs({"--restore", "--force"}));
    EXPECT_EQ(restore.exitCode, backupexit::kFailed) << restore.out << restore.err;
    // The message has to name both folders, the one the backup was made in and the one the restore
    // was asked for, so that the sysop can see the mix-up.
    EXPECT_NE(restore.err.find(fs::canonical(live.path()).string()), std::string::npos)
        << restore.err;
    EXPECT_NE(restore.err.find(fs::canonical(copy.path()).string()), std::string::npos)
        << restore.err;
    EXPECT_EQ(differences(live.snapshot(), liveBoard), "");
    EXPECT_EQ(differences(copy.snapshot(), copied), "");
  }
}

// --- The dry run tells the real run's refusals ---------------------------------------

TEST(BackupRunTest, TheDryRunEndsWithTheCodeOfTheRealRunsRefusal) {
  // Each case is a state in which a real run declines to start. The dry run has to tell the same
  // story: the same exit code and the same reason.
  const struct {
    const char* label;
    std::function<void(const FixtureFolder&, const std::string& name)> spoil;
    int code;
  } cases[] = {
      {"an interrupted run",
       [](const FixtureFolder& f, const std::string& name) { interrupt(f, name); },
       backupexit::kRefused},
      {"an interrupted restore",
       [](const FixtureFolder& f, const std::string& name) {
         // Writes by hand the note that a restore keeps while it works, naming a backup that
         // exists, as if the restore had been cut off.
         f.write("backups/restoring", "quelmark restore 1\nbackup " + name + "\nend\n");
       },
       backupexit::kRefused},
      {"backups a file",
       [](const FixtureFolder& f, const std::string&) {
         fs::remove_all(f.file("backups"));
         f.write("backups", std::string("a file"));
       },
       backupexit::kFailed},
      {"a repeated sequence number",
       [](const FixtureFolder& f, const std::string& name) {
         fs::copy(f.file("backups/" + name),
                  f.file("backups/" + name.substr(0, 7) + "20991231-235959"));
       },
       backupexit::kFailed},
      {"backups/ others may write",
       [](const FixtureFolder& f, const std::string&) { chmod(f.file("backups").c_str(), 0777); },
       backupexit::kFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FixtureFolder folder;
    writeSmallBoard(folder, kBoards[0]);
    ASSERT_EQ(runQuelmark(folder.path(), withArgs({"--no-pause"})).exitCode, 0);
    c.spoil(folder, backupsIn(folder).back());
    const auto board = folder.snapshot();
    // The dry run goes first and the real one after it, on the same folder. Neither may change it,
    // so both judge the same state.
    auto dry = runQuelmark(folder.path(), withArgs({"--dry-run"}));
    auto real = runQuelmark(folder.path(), withArgs({"--no-pause"}));
    EXPECT_EQ(real.exitCode, c.code) << real.err;
    EXPECT_EQ(dry.exitCode, real.exitCode) << dry.out;
    EXPECT_NE(dry.out.find("The run would not start, with exit code " + std::to_string(c.code)),
              std::string::npos)
        << dry.out;
    // The why, as the real run gives it.
    EXPECT_NE(dry.out.find(real.err.substr(0, real.err.find('\n'))), std::string::npos)
        << dry.out << "\n"
        << real.err;
    EXPECT_EQ(differences(folder.snapshot(), board), "");
  }
  // A run in progress in the folder.
  FixtureFolder folder;
  writeSmallBoard(folder, kBoards[0]);
  int held = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
  // Held during both commands, so that the dry run and the real one meet the same lock.
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  auto dry = runQuelmark(folder.path(), withArgs({"--dry-run"}));
  auto real = runQuelmark(folder.path(), withArgs({"--no-pause"}));
  ::close(held);
  EXPECT_EQ(real.exitCode, backupexit::kRefused);
  EXPECT_EQ(dry.exitCode, backupexit::kRefused) << dry.out;
}

// After a kill the message tells which base was in hand and what that may
// have left.
TEST(BackupRunTest, AfterAKillTheMessageTellsTheBaseInHandAndRecommendsARestore) {
  // The run did finish; only its manifest is turned back into that of an unfinished one. So the
  // base in hand is the last of the three: counted from 1 it is base 3, while the area tags count
  // from 0 and give AREA002.
  FixtureFolder folder;
  writeSmallBoard(folder, kBoards[0]);
  ASSERT_EQ(runQuelmark(folder.path(), withArgs({"--no-pause"})).exitCode, 0);
  const std::string name = backupsIn(folder).back();
  interrupt(folder, name);
  auto refused = runQuelmark(folder.path(), withArgs({"--no-pause"}));
  EXPECT_EQ(refused.exitCode, backupexit::kRefused);
  for (const char* part : {"base 3 (AREA002)", "on the board twice", "quelmark --restore"}) {
    EXPECT_NE(refused.err.find(part), std::string::npos) << part << "\n" << refused.err;
  }
}

// Declared here for the shared board's test; the body is further down, beside the strace test.
std::string programOnPath(const char* name);

// --- A restore cut off ---------------------------------------------------------------

pid_t startProgram(const std::string& directory, const std::vector<std::string>& args);
// This and the function above are defined with the tests of two folders, which also need a program
// running in the background.
int waitFor(pid_t pid);

// Temporaries a restore leaves beside the board files, if any.
std::vector<std::string> temporariesIn(const FixtureFolder& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
    std::string name = entry.path().filename().string();
    // Goes by the ending of the name, so it finds a leftover in whatever folder of the board it
    // lies.
    if (name.ends_with(".quelmark-restore")) found.push_back(entry.path().string());
  }
  return found;
}

// Spreads 50 kills over the length of a restore. Whatever the moment, one more --restore must end
// with the old board, with no temporaries and no note of unfinished work.
TEST(BackupKillTest, ARestoreKilledAnywhereIsFinishedByTheNextCommand) {
  constexpr int kMoments = 50;
  // 20,000 records of 272 bytes make a file of over 5 million bytes, so the restore lasts long
  // enough for some of the kills to fall inside it.
  const Board board{Package::renegade, 20000, 3};
  // How long a whole restore takes here, to spread the kills over.
  auto measure = [&] {
    FixtureFolder folder;
    writeBoard(folder, board, oldRecords(board.oldRecords, recordSizeOf(board.package)));
    EXPECT_EQ(runQuelmark(folder.path(), withArgs({"--no-pause"})).exitCode, 0);
    // Only the restore is timed, including the start of the program, because the kill's delay is
    // also counted from the start.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runQuelmark(folder.path(), withArgs({"--restore"})).exitCode, 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  };
  const long long whole = measure();
  int finished = 0;
  for (int moment = 0; moment < kMoments; ++moment) {
    SCOPED_TRACE("killed after " + std::to_string(moment) + "/" + std::to_string(kMoments));
    FixtureFolder folder;
    writeBoard(folder, board, oldRecords(board.oldRecords, recordSizeOf(board.package)));
    const auto before = boardOf(folder);
    ASSERT_EQ(runQuelmark(folder.path(), withArgs({"--no-pause"})).exitCode, 0);
    pid_t restore = startProgram(folder.path(), {"--restore"});
    // Multiplying before dividing keeps the steps even in whole numbers: with 200,000 microseconds
    // in all, moment 25 sleeps 100,000. Moment 0 kills at once.
    usleep(static_cast<useconds_t>(whole * moment / kMoments));
    kill(restore, SIGKILL);
    // Waits until the process is really gone; before that it could still hold its locks, and the
    // next command would find the folder busy.
    waitFor(restore);
    // The note is there from before the first change to the board until the restore is done.
    // Without it the kill came too early or too late to leave a half-restored board.
    const bool cut = folder.exists("backups/restoring");
    if (cut) {
      ++finished;
      // A run meets the half restore and leaves it alone.
      auto run = runQuelmark(folder.path(), withArgs({"--no-pause"}));
      EXPECT_EQ(run.exitCode, backupexit::kRefused) << run.err;
      EXPECT_NE(run.err.find("a restore was interrupted"), std::string::npos) << run.err;
    }
    auto next = runQuelmark(folder.path(), withArgs({"--restore"}));
    // The exit code is checked only after a cut in the middle. If the killed restore had already
    // finished, the next one has no backup left and rightly fails; the board below must be right
    // in either case.
    if (cut) {
      EXPECT_EQ(next.exitCode, 0) << next.err;
      EXPECT_NE(next.out.find("Finished the interrupted restore"), std::string::npos) << next.out;
    }
    EXPECT_EQ(differences(boardOf(folder), before), "");
    EXPECT_EQ(temporariesIn(folder), std::vector<std::string>{});
    EXPECT_FALSE(folder.exists("backups/restoring"));
  }
  // Not a figure to meet, only a sign that the kills fell inside restores.
  RecordProperty("cut in the middle", finished);
}

// --- A shared board -------------------------------------------------------------------

// The board's files belong to another user and are the group's to write;
// the sysop is in the group. Needs root, to make such a board and to run
// quelmark as that sysop.
TEST(BackupSharedBoardTest, ARunAndARestoreOnFilesTheSysopMayWriteButNotOwn) {
  const std::string setpriv = programOnPath("setpriv");
  // Only root may give files to other users, and setpriv is what starts the program under another
  // one.
  if (geteuid() != 0 || setpriv.empty()) {
    GTEST_SKIP() << "needs root and setpriv to make files of another user";
  }
  constexpr uid_t kSysop = 65534;  // who runs quelmark
  constexpr uid_t kOwner = 64000;  // who owns the board
  constexpr gid_t kGroup = 64000;  // the board's group, the sysop in it
  // With 0775 the group may make files in the board's folders, with 0755 it may not. The files
  // themselves can be written in both rounds, and the result has to be the same.
  for (bool foldersWritable : {true, false}) {
    SCOPED_TRACE(foldersWritable ? "the board's folders the group's to write"
                                 : "the board's folders the owner's alone");
    FixtureFolder folder;
    writeSmallBoard(folder, kBoards[0]);
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
      // Hands the whole tree to the sysop first, as the fixture was made by root. lchown changes a
      // link itself and not what it points to.
      ASSERT_EQ(lchown(entry.path().c_str(), kSysop, kSysop), 0);
    }
    ASSERT_EQ(chown(folder.path().c_str(), kSysop, kSysop), 0);
    for (const char* shared : {"BBS/DATA/MBASES.DAT", "GECHO/AREAFILE.GE", "GECHO/AREAFILE.GEX"}) {
      // These three then go to the other user. The sysop reaches them through the group alone.
      ASSERT_EQ(chown(folder.file(shared).c_str(), kOwner, kGroup), 0);
      ASSERT_EQ(chmod(folder.file(shared).c_str(), 0664), 0);
    }
    for (const char* dir : {"BBS/DATA", "GECHO"}) {
      ASSERT_EQ(chown(folder.file(dir).c_str(), kOwner, kGroup), 0);
      ASSERT_EQ(chmod(folder.file(dir).c_str(), foldersWritable ? 0775 : 0755), 0);
    }
    const auto before = boardOf(folder);
    auto asSysop = [&](std::vector<std::string> args) {
      // Sets the user, the group and one supplementary group, the board's. Without that last one
      // the sysop could read the shared files but not write them.
      std::vector<std::string> all = {"--reuid=" + std::to_string(kSysop),
                                      "--regid=" + std::to_string(kSysop),
                                      "--groups=" + std::to_string(kGroup), QUELMARK_BINARY};
      all.insert(all.end(), args.begin(), args.end());
      return testing::runProgram(setpriv, folder.path(), withArgs(all));
    };
    auto run = asSysop({"--no-pause"});
    // The build may lie where that user cannot reach it. That says nothing about backups, so the
    // test is skipped and not failed.
    if (run.exitCode == 127 || run.err.find("Permission denied") != std::string::npos) {
      GTEST_SKIP() << "the build cannot be run by another user here: " << run.err;
    }
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_NE(differences(boardOf(folder), before), "");
    auto restore = asSysop({"--restore"});
    EXPECT_EQ(restore.exitCode, 0) << restore.out << restore.err;
    // Replacing the file by a new one would make it the sysop's own, and a user without privileges
    // cannot give it back. Writing into the existing file keeps its owner and group.
    EXPECT_NE(restore.out.find("MBASES.DAT written back in place"), std::string::npos)
        << restore.out;
    EXPECT_EQ(differences(boardOf(folder), before), "");
    struct stat st {};
    ASSERT_EQ(stat(folder.file("BBS/DATA/MBASES.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOwner);
    EXPECT_EQ(st.st_gid, kGroup);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(temporariesIn(folder), std::vector<std::string>{});
  }
}

// --- Two folders, one board ---------------------------------------------------------

// A second run folder on the same board: its own settings and list, the
// board's folders reached through links.
void writeSecondFolder(const FixtureFolder& second, const FixtureFolder& first) {
  second.write("quelmark.ini", first.read("quelmark.ini"));
  second.write("base.lst", std::string("OTHER OTHER A base of the other folder\r\n"));
  for (const char* entry : {"BBS", "GECHO", "MSGS"}) {
    // The links point to resolved, absolute paths, so they lead to the first folder's board
    // wherever the second folder lies.
    fs::create_symlink(fs::canonical(first.file(entry)), second.file(entry));
  }
}

// The real program started in the background, as a sysop starts it.
pid_t startProgram(const std::string& directory, const std::vector<std::string>& args) {
  std::vector<std::string> words = {QUELMARK_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  // The pointers lead into the strings of words, which must stay alive and unchanged until the
  // exec. The null at the end is what execv stops at.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    testing::defaultSignals();
    // Input, output and errors all go to /dev/null, so the program neither waits for the test's
    // terminal nor mixes its text into the test's output.
    int null = ::open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(directory.c_str()) == 0) execv(QUELMARK_BINARY, argv.data());
    // Reached only if the folder or the program could not be entered. _exit leaves out the exit
    // handlers and buffered output that the child inherited from the test program.
    _exit(127);
  }
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A process ended by a signal has no exit code and gives -1, so it cannot pass for a normal end
  // with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lock on the run folder does not help here, as each program has a folder of its own. What
// keeps them apart is the lock on the board's files, tried in both directions.
TEST(BackupLockTest, ARunAndARestoreFromAnotherFolderNeverMeetOnTheBoard) {
  FixtureFolder first;
  FixtureFolder second;
  writeSmallBoard(first, kBoards[0]);
  writeSecondFolder(second, first);
  const auto untouched = boardOf(first);
  // The second folder's run comes first, so that it has a backup to restore while the first
  // folder's run is at work.
  ASSERT_EQ(runQuelmark(second.path(), withArgs({"--no-pause"})).exitCode, 0);
  const auto afterSecond = boardOf(first);
  ASSERT_NE(differences(afterSecond, untouched), "");

  // A run in the first folder holds the board while the second restores.
  pid_t run = startProgram(first.path(), {});
  // Waits up to 500 x 10 ms, 5 seconds, for the run's backup to appear, the sign that it has begun
  // its work on the board.
  for (int i = 0; i < 500 && backupsIn(first).empty(); ++i) usleep(10000);
  ASSERT_FALSE(backupsIn(first).empty()) << "the run did not begin";
  // --force overrides changes made since a run, not a board that another program is using at the
  // moment.
  for (bool force : {false, true}) {
    auto restore =
        runQuelmark(second.path(), withArgs(force ? std::vector<std::string>{"--restore", "--force"}
                                                  : std::vector<std::string>{"--restore"}));
    EXPECT_EQ(restore.exitCode, backupexit::kFailed) << restore.out << restore.err;
    EXPECT_NE(restore.err.find("MBASES.DAT"), std::string::npos) << restore.err;
    EXPECT_NE(restore.err.find("is in use"), std::string::npos) << restore.err;
  }
  ASSERT_EQ(waitFor(run), 0);
  // The board is what that run alone made of it: undoing it gives back the
  // state the second folder's run left.
  ASSERT_EQ(runQuelmark(first.path(), withArgs({"--restore"})).exitCode, 0);
  // Had the refused restores written anything during the run, undoing the run would not lead back
  // to exactly this state.
  EXPECT_EQ(differences(boardOf(first), afterSecond), "");

  // A restore holding the board (its lock, as it takes it) keeps a run out.
  int held = ::open(first.file(dataFileOf(Package::renegade)).c_str(), O_RDWR);
  ASSERT_EQ(lockWholeFile(held), 0);
  auto refused = runQuelmark(first.path(), withArgs({"--no-pause"}));
  // A run reports a board file in use as an error of its own, with exit code 7 and the file named
  // on standard output.
  EXPECT_EQ(refused.exitCode, 7) << refused.out << refused.err;
  EXPECT_NE(refused.out.find("MBASES.DAT"), std::string::npos) << refused.out;
  ::close(held);
  EXPECT_EQ(differences(boardOf(first), afterSecond), "");
  // And the second folder's backup still goes back, once nothing holds the board.
  auto restore = runQuelmark(second.path(), withArgs({"--restore"}));
  EXPECT_EQ(restore.exitCode, 0) << restore.err;
  EXPECT_EQ(differences(boardOf(first), untouched), "");
}

// --- Order without a clock -------------------------------------------------------------

TEST(BackupOrderTest, ABackupNamedInTheFutureChangesNoChoice) {
  // The newest backup is the one with the highest sequence number, whatever its stamp says. The
  // test gives the older backup a stamp of the year 2099 and tries each choice that depends on the
  // order.
  FixtureFolder folder;
  writeSmallBoard(folder, kBoards[0]);
  const auto before = boardOf(folder);
  ASSERT_EQ(runQuelmark(folder.path(), withArgs({"--no-pause"})).exitCode, 0);
  const std::string first = backupsIn(folder).back();
  // The clock set back: the next backup's stamp is years before the first's.
  const std::string future = first.substr(0, 7) + "20991231-235959";
  fs::rename(folder.file("backups/" + first), folder.file("backups/" + future));
  folder.write("base.lst", std::string("LATER LATER A later base\r\n"));
  ASSERT_EQ(runQuelmark(folder.path(), withArgs({"--no-pause"})).exitCode, 0);
  std::vector<std::string> names = backupsIn(folder);
  ASSERT_EQ(names.size(), 2u) << "retention kept the newest run";
  // Going by the stamp, the renamed backup would be the newest and stand last. Going by the number
  // it stays first.
  EXPECT_EQ(names[0], future);
  EXPECT_TRUE(names[1].starts_with("000002-")) << names[1];

  // The newest by sequence is interrupted: the next run sees it.
  Manifest saved = manifestOf(folder, names[1]);
  interrupt(folder, names[1]);
  auto refused = runQuelmark(folder.path(), withArgs({"--no-pause"}));
  EXPECT_EQ(refused.exitCode, backupexit::kRefused) << refused.err;
  EXPECT_NE(refused.err.find(names[1]), std::string::npos) << refused.err;
  folder.write("backups/" + names[1] + "/manifest", encodeManifest(saved));

  // --restore takes the newest by sequence first.
  auto restore = runQuelmark(folder.path(), withArgs({"--restore"}));
  EXPECT_EQ(restore.exitCode, 0) << restore.err;
  EXPECT_NE(restore.out.find("Restored backup " + names[1]), std::string::npos) << restore.out;
  // The backup with the later stamp has not been touched yet; it is the next --restore that takes
  // it.
  EXPECT_TRUE(manifestOf(folder, names[0]).restored.empty());
  auto again = runQuelmark(folder.path(), withArgs({"--restore"}));
  EXPECT_EQ(again.exitCode, 0) << again.err;
  auto expected = before;
  expected["base.lst"] = folder.read("base.lst");
  EXPECT_EQ(differences(boardOf(folder), expected), "");
}

// --- The order of the system calls ---------------------------------------------

std::string programOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  // The comparison includes the size itself, so that the last piece is looked at too. With
  // "/usr/bin:/bin", 13 characters long, start goes 0, 9, 14, and 14 ends the loop.
  for (std::size_t start = 0; start <= dirs.size();) {
    // No colon left makes find() return npos, and min() turns that into the end of the string.
    std::size_t end = std::min(dirs.find(':', start), dirs.size());
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

struct Call {
  std::string name;
  // The rest of the line after the opening bracket, the result included, so a search in it also
  // sees what follows the arguments.
  std::string args;
};

// strace -y lines: "PID name(args) = result", each descriptor shown with
// its path as "3</the/path>".
std::vector<Call> callsIn(const std::string& log) {
  std::vector<Call> calls;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // The process number is padded to a width of its own.
    std::size_t name = line.find_first_not_of(' ', line.find(' '));
    std::size_t open = line.find('(');
    // Leaves out lines that are not the start of a call, such as the note of an exit or the second
    // half of a call that was interrupted in the log. The first half has the bracket, so such a
    // call counts once, at its start.
    if (open == std::string::npos || name == std::string::npos || name > open) continue;
    calls.push_back({line.substr(name, open - name), line.substr(open + 1)});
  }
  return calls;
}

bool names(const Call& call, const std::string& path) {
  // The angle brackets make it a match of the whole path: a descriptor for backups/ is not
  // confused with one for a file inside it.
  return call.args.find("<" + path + ">") != std::string::npos;
}

// A copy that is still in memory when the board changes would be lost with the power, and the
// board would have no way back. So the test reads the order of the system calls from a trace and
// looks for the flushes before the first change.
TEST(BackupOrderTest, EveryFlushOfTheBackupComesBeforeTheFirstChangeToTheBoard) {
  const std::string strace = programOnPath("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  FixtureFolder folder;
  writeSmallBoard(folder, kBoards[0]);
  const std::string log = folder.file("strace.log");
  auto traced = testing::runProgram(
      strace, folder.path(),
      // LeakSanitizer, where the program has it, cannot run under ptrace.
      withArgs({"-f", "-y", "-qq", "-o", log, "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
                "trace=write,pwrite64,pwritev,ftruncate,mmap,fsync,fdatasync,rename,renameat,"
                "renameat2,mkdir,mkdirat",
                QUELMARK_BINARY}));
  const std::string trace = folder.read("strace.log");
  // A failure with an empty trace means strace itself was not allowed to work. With a trace there,
  // the failure is the program's and counts.
  if (traced.exitCode != 0 && trace.empty()) {
    GTEST_SKIP() << "strace cannot trace here: " << traced.err;
  }
  ASSERT_EQ(traced.exitCode, 0) << traced.err;
  const std::vector<Call> calls = callsIn(trace);
  const std::string root = fs::canonical(folder.path()).string();
  const std::string backup = root + "/backups/" + backupsIn(folder).back();
  const std::vector<std::string> board = {
      root + "/BBS/DATA/MBASES.DAT", root + "/GECHO/AREAFILE.GE", root + "/GECHO/AREAFILE.GEX"};

  // Picks out the calls that alter the board: making a directory outside backups/, or writing to
  // one of its three files. A shared writable mapping counts as a write, because changes made
  // through it leave no call of their own.
  auto isChange = [&](const Call& call) {
    if (call.name == "mkdir" || call.name == "mkdirat") {
      return call.args.find("backups") == std::string::npos;
    }
    bool writes = call.name.starts_with("pwrite") || call.name == "write" ||
                  call.name == "ftruncate" ||
                  (call.name == "mmap" && call.args.find("PROT_WRITE") != std::string::npos &&
                   call.args.find("MAP_SHARED") != std::string::npos);
    return writes && std::any_of(board.begin(), board.end(),
                                 [&](const std::string& file) { return names(call, file); });
  };
  auto firstChange = std::find_if(calls.begin(), calls.end(), isChange);
  ASSERT_NE(firstChange, calls.end()) << trace.substr(0, 4000);
  // Searches only the calls ahead of the first change. firstChange as the answer therefore means
  // that nothing was found.
  auto before = [&](auto predicate) { return std::find_if(calls.begin(), firstChange, predicate); };
  auto flushOf = [](const std::string& path) {
    // The path is captured by value, since the function returned here is used after the argument
    // it came from may be gone.
    return [path](const Call& call) {
      return (call.name == "fsync" || call.name == "fdatasync") && names(call, path);
    };
  };
  // The folders are in the list along with the files: flushing a file secures its content, while
  // its name is secured by flushing the folder that holds it.
  for (const std::string& flushed :
       {backup + "/MBASES.DAT", backup + "/AREAFILE.GE", backup + "/AREAFILE.GEX",
        backup + "/manifest.new", backup, root + "/backups"}) {
    EXPECT_NE(before(flushOf(flushed)), firstChange) << flushed << " is not flushed in time";
  }
  auto manifestInPlace = [](const Call& call) {
    // The rename puts the finished text in place of the manifest in one step, so a reader finds
    // either the old one or the new one and no half of either.
    return call.name.starts_with("rename") && call.args.find("manifest.new") != std::string::npos;
  };
  EXPECT_NE(before(manifestInPlace), firstChange) << "the manifest is not begun in time";

  // At the end every board file is flushed before the manifest says how the
  // run ended.
  auto lastRename = std::find_if(calls.rbegin(), calls.rend(), manifestInPlace);
  ASSERT_NE(lastRename, calls.rend());
  // base() of a reverse iterator points one past the element it stands for, so the step back gives
  // a forward iterator to that same rename.
  auto ended = lastRename.base() - 1;
  for (const std::string& file : board) {
    // The flush must lie between the first change and the last rename. Otherwise a power cut could
    // leave a manifest that reports an end whose changes never reached the disk.
    EXPECT_NE(std::find_if(firstChange, ended, flushOf(file)), ended) << file;
  }
  // The after states describe the files as the run left them; a write after this point would make
  // the next restore take the board for changed.
  EXPECT_EQ(std::find_if(ended, calls.end(), isChange), calls.end())
      << "a change after the manifest was ended";
}

}  // namespace
}  // namespace quelmark
