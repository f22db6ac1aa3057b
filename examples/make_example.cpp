// quelmark-make-example FOLDER: writes example boards for quelmark to work
// on, every data file made by quelmark's own record codecs. Each setup is a
// folder of its own under FOLDER, with its quelmark.ini and base.lst, the
// package's configuration, a message base file that already holds a few
// bases, and the message root. Drive C: of each setup is the setup folder
// itself (DRIVEC=.), as a DOS emulator that mounts it would see it.
#include <array>
#include <cstdio>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bbs/bbs.h"
#include "examples/setups.h"
#include "platform/paths.h"
#include "platform/stop.h"
#include "text/helpers.h"

namespace quelmark::examples {

namespace fs = std::filesystem;

// Parent folders are made as needed, but the setup folder itself must be new: create_directory
// returns false for a folder that is already there, and that becomes an exception. The setups call
// this before they write anything, so a second run cannot overwrite a board.
void makeSetupFolder(const fs::path& folder) {
  fs::create_directories(folder.parent_path());
  if (!fs::create_directory(folder)) {
    throw std::runtime_error(folder.string() + " exists already; it is left as it is");
  }
}

// Binary mode keeps the record bytes and the line ends of writeDosText as they are on every
// platform, and trunc drops any earlier content.
void writeFile(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so it is caught here too.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Turns each line feed into carriage return plus line feed, so "A\nB\n" grows from 4 to 6 bytes.
// Pass bare line feeds only: a carriage return already in the text is kept, and the pair would
// come out with two.
void writeDosText(const fs::path& file, std::string_view lines) {
  std::string dos;
  for (char c : lines) {
    if (c == '\n') dos += '\r';
    dos += c;
  }
  writeFile(file, dos);
}

namespace {

// The view owns nothing, so the bytes must outlive it; the callers use it only within one
// writeFile call.
std::string_view bytesOf(std::span<const std::uint8_t> bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void makeFolder(const PathMap& paths, const Text& dosPath) {
  if (makeDirectory(paths, stripTrailingBackslash(dosPath)) != 0) {
    throw std::runtime_error("cannot make " + dosPath.str());
  }
}

}  // namespace

// Appends the given bases to a data file that the setups below have already created empty. Each
// base goes through settings, templates, built record and insertion, in that order, since each
// step works on what the one before left in bbs.
void writeExistingBases(const fs::path& setup, BbsKind kind, const Text& file,
                        const Text& messageRoot, const std::vector<ExistingBase>& bases,
                        RenegadeLayout layout) {
  PathMap paths;
  paths.currentDir = setup.string();
  // Drives count from A: as 0, so 2 is C:. A path such as C:\RG\DATA\MBASES.DAT is thus looked up
  // under the setup folder.
  paths.drives[2] = setup.string();
  makeFolder(paths, messageRoot);
  BbsState bbs;
  // Only the layout is taken over; this is a fresh configuration, not the one written to
  // RENEGADE.DAT.
  bbs.renegadeConfig = RenegadeConfig(layout);
  // A reference, not a copy: insertBbsRecord receives bbs and must find the opened file in it.
  DataFile& data = kind == BbsKind::renegade ? bbs.messageBases : bbs.messageAreas;
  if (data.open(paths, file) != 0) throw std::runtime_error("cannot open " + file.str());
  for (const ExistingBase& base : bases) {
    // Made anew for each base, so nothing carries over from the one before.
    BaseSettings settings;
    settings.acs = base.acs;
    settings.postAcs = base.acs;
    settings.maxMessages = 1000;
    settings.originLine = "Example board";
    settings.sponsor = "The sysop";
    settings.flags = option::kAllowPrivate;
    settings.textColor = 3;
    settings.quoteColor = 5;
    settings.tearColor = 9;
    settings.originLineColor = 9;
    // The templates of both packages are filled whatever the kind is, which saves a branch; kind
    // decides the file opened above and is handed on to the insertion.
    fillRenegadeTemplate(bbs.renegadeTemplate, settings);
    fillRenegadeLaterTemplate(bbs.renegadeLaterTemplate, settings);
    fillIniquityTemplate(bbs.iniquityTemplate, settings);
    Text path = buildMessagePath(messageRoot, base.fileName);
    buildRenegadeRecord(bbs, kind, base.description, base.fileName, path);
    buildIniquityRecord(bbs.iniquityTemplate, base.description, base.fileName, path);
    // Appending keeps the order of the list, which the INSERTBEFORE setting of the Renegade
    // example counts on.
    insertBbsRecord(bbs, kind, kInsertAtEnd);
    makeFolder(paths, path);
  }
  data.close();
}

namespace {

// A Renegade board of the build whose RENEGADE.DAT `config` is.
void writeRenegadeBoard(const fs::path& setup, RenegadeConfig config) {
  makeSetupFolder(setup);
  config.setDataDirectory("C:\\RG\\DATA");
  config.setMessageRoot("C:\\RG\\MSGS");
  config.setMessageDirectory("C:\\RG\\MSGBASES");
  config.setDefaultOrigin("The quelmark example board");
  // The numbers are zone, net, node and point: 1:234/5 here and 21:1/100.2 below.
  config.setAddress(0, NodeAddress{1, 234, 5, 0});
  config.setAddress(1, NodeAddress{21, 1, 100, 2});
  writeFile(setup / "RG/RENEGADE.DAT", bytesOf(config.bytes));
  // The board's own message files of the bases it has; a run adds the new
  // bases' files beside them.
  for (const char* name : {"LOCAL", "SYSOP", "NEWS"}) {
    for (const char* extension : {".HDR", ".DAT", ".SCN"}) {
      writeFile(setup / "RG/MSGBASES" / (std::string(name) + extension), "");
    }
  }

  // Must come before writeExistingBases, which opens this file; writeFile makes the DATA folder on
  // the way.
  writeFile(setup / "RG/DATA/MBASES.DAT", "");
  writeExistingBases(setup, BbsKind::renegade, "C:\\RG\\DATA\\MBASES.DAT", "C:\\RG\\MSGS\\",
                     {{"|11Local |03chat", "LOCAL", "s10"},
                      {"Sysop messages", "SYSOP", "s255"},
                      {"Board news", "NEWS", ""}},
                     config.layout);

  // With LOCAL, SYSOP and NEWS in the file, INSERTBEFORE=2 puts the new bases between LOCAL and
  // SYSOP.
  writeDosText(setup / "quelmark.ini",
               "; quelmark settings for the Renegade example: drive C: is this folder.\n"
               "DRIVEC=.\n"
               "BBSSOFTWARE=RENEGADE\n"
               "BBSPATH=C:\\RG\n"
               "; The new bases go in before the second base of MBASES.DAT.\n"
               "INSERTBEFORE=2\n"
               "ACS=s20\n"
               "POSTACS=s30\n"
               "MAXMESSAGES=500\n"
               "ANONYMOUS=NO\n"
               "ALLOWPRIVATE=TRUE\n"
               "ADDORIGIN=TRUE\n"
               "ORIGINLINE=quelmark example board\n"
               "TEXTCOLOR=3\n"
               "QUOTECOLOR=5\n"
               "AKA=1\n");
  // The colon lines stand directly before RG_SYSOPS because they are meant for it, so their place
  // in the list matters. None of the new file names repeats one of the existing bases.
  writeDosText(setup / "base.lst",
               "; New message bases: TAG FILENAME Description\n"
               "RG_GENERAL GENERAL |11General |03chat\n"
               "RG_HELP HELP Help and questions\n"
               ":ACS=s50\n"
               ":AKA=2\n"
               "RG_SYSOPS SYSOPS Sysops only\n");
}

}  // namespace

void writeRenegadeSetup(const fs::path& root) { writeRenegadeBoard(root / "renegade", {}); }

void writeRenegadeLaterSetup(const fs::path& root) {
  // The configuration of releases 1.30 to 1.40.
  writeRenegadeBoard(root / "renegade-later", RenegadeConfig(RenegadeLayout::later, 11473));
}

void writeIniquitySetup(const fs::path& root) {
  const fs::path setup = root / "iniquity";
  makeSetupFolder(setup);

  IniquityConfig config;
  config.setDataDirectory("C:\\IQ\\DATA\\");
  writeFile(setup / "IQ/iniquity.dat", bytesOf(config.bytes));

  writeFile(setup / "IQ/DATA/MSGAREA.DAT", "");
  writeExistingBases(setup, BbsKind::iniquity, "C:\\IQ\\DATA\\MSGAREA.DAT", "C:\\IQ\\MSGS\\",
                     {{"|14Local |07chat", "LOCAL", "s10"}, {"Sysop messages", "SYSOP", "s255"}});

  // ECHOMAILPATH names the same folder as the message root given to writeExistingBases, so keep
  // the two equal. In the literal, the last three backslashes are one backslash and then the line
  // end.
  writeDosText(setup / "quelmark.ini",
               "; quelmark settings for the Iniquity example: drive C: is this folder.\n"
               "DRIVEC=.\n"
               "BBSSOFTWARE=INIQUITY\n"
               "BBSPATH=C:\\IQ\n"
               "; Iniquity keeps no default echomail path: the settings name it.\n"
               "ECHOMAILPATH=C:\\IQ\\MSGS\\\n"
               "ACS=s20\n"
               "POSTACS=s30\n"
               "MAXMESSAGES=300\n"
               "SPONSOR=The sysop\n"
               "REALNAME=TRUE\n"
               "ORIGINLINENUM=1\n");
  writeDosText(setup / "base.lst",
               "; New message bases: TAG FILENAME Description\n"
               "IQ_GENERAL GENERAL |11General |03chat\n"
               ":SPONSOR=Network coordinator\n"
               "IQ_NET NETNEWS Network news\n");
}

}  // namespace quelmark::examples

namespace {

// The folders are listed in the order main makes them, and the exit codes are those main returns;
// keep both in step.
constexpr const char* kUsage =
    "Usage: quelmark-make-example FOLDER\n"
    "\n"
    "Makes example boards for quelmark to work on in new folders under FOLDER\n"
    "(made if missing), each with its quelmark.ini and its board files, written\n"
    "by quelmark's own record codecs; drive C: of each is its own folder:\n"
    "\n"
    "  renegade        Renegade (the older builds' records), with a base.lst\n"
    "  renegade-later  Renegade 1.30 to 1.40, with a base.lst\n"
    "  iniquity        Iniquity, with a base.lst\n"
    "  gecho           the GEcho tosser alone, with a base.lst\n"
    "  network         Renegade 1.30 to 1.40 with GEcho, linked to the hub of\n"
    "                  ExampleNet, and its echolist EXNET.NA to import\n"
    "  hpt             Iniquity with the hpt tosser, with a base.lst\n"
    "  crashmail       Renegade with the CrashMail II tosser, with a base.lst\n"
    "\n"
    "A folder that exists already is left as it is, and nothing more is made.\n"
    "\n"
    "Exit codes: 0 made; 1 a folder exists or cannot be written; 64 a command\n"
    "line that is not understood.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace quelmark::examples;
  // Stays empty when there is no argument, so the tests below never read a missing argv[1].
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "-h" || first == "--help")) {
    std::fputs(kUsage, stdout);
    // Flushing here brings out a write error, such as a full disk, while it can still change the
    // exit code.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  if (argc == 2 && (first == "-V" || first == "--version")) {
    std::fputs("quelmark-make-example " QUELMARK_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  // An option with further arguments ends here too, as does any unknown one. A lone "-" passes as
  // a folder name; other names with a leading dash need a form such as ./-x.
  if (argc != 2 || first.empty() || (first.starts_with("-") && first != "-")) {
    std::fprintf(stderr,
                 "quelmark-make-example: give one FOLDER (see --help)\n"
                 "Usage: quelmark-make-example FOLDER\n");
    return 64;
  }
  // Absolute, because each setup maps drive C: to its own folder.
  const std::filesystem::path root = std::filesystem::absolute(argv[1]);
  try {
    // The first failure ends the run and nothing is rolled back: if only iniquity exists, both
    // Renegade folders are made and stay, and the later setups are not begun.
    writeRenegadeSetup(root);
    writeRenegadeLaterSetup(root);
    writeIniquitySetup(root);
    writeGechoSetup(root);
    writeNetworkSetup(root);
    writeHptSetup(root);
    writeCrashmailSetup(root);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quelmark-make-example: %s\n", error.what());
    return 1;
  } catch (const quelmark::Stop& stop) {
    // The code of the stop appears only in the message; the program itself still exits with 1.
    std::fprintf(stderr, "quelmark-make-example: stopped with code %d %s\n", stop.code,
                 stop.message.str().c_str());
    return 1;
  }
  return 0;
}
