// The examples of the tossers that run on the Linux host: an Iniquity board
// with hpt, and a Renegade board with CrashMail II. Their configurations
// name host paths, so they are written with the setup's absolute folder.
#include <string>

#include "bbs/bbs.h"
#include "examples/setups.h"

namespace quelmark::examples {

namespace fs = std::filesystem;

// Builds the Iniquity and hpt example in dependency order: a fresh folder first, because
// makeSetupFolder stops when it already exists, then the board's configuration and bases, then
// hpt's folders and configuration, and last quelmark's own two files. The address, the links and
// the FSX_GEN path are repeated across these files and have to stay in step.
void writeHptSetup(const fs::path& root) {
  const fs::path setup = root / "hpt";
  makeSetupFolder(setup);
  // The folder goes into hpt's lines as it is given, so root has to be absolute, and free of
  // blanks: hpt's lines are split into words, and a blank would end the EchoArea path early.
  const std::string at = setup.string();

  IniquityConfig config;
  config.setDataDirectory("C:\\IQ\\DATA\\");
  // The view carries an explicit size because the configuration is binary, and a zero byte in it
  // must not end the data.
  writeFile(
      setup / "IQ/iniquity.dat",
      std::string_view(reinterpret_cast<const char*>(config.bytes.data()), config.bytes.size()));
  // writeExistingBases fills a file that is already there and empty, so this has to come before
  // it.
  writeFile(setup / "IQ/DATA/MSGAREA.DAT", "");
  // FSXGEN gets its message directory under IQ/MSGS, the same directory that the EchoArea line for
  // FSX_GEN names below.
  writeExistingBases(setup, BbsKind::iniquity, "C:\\IQ\\DATA\\MSGAREA.DAT", "C:\\IQ\\MSGS\\",
                     {{"|14Local |07chat", "LOCAL", "s10"}, {"fsxNet general", "FSXGEN", ""}});
  for (const char* folder : {"fido/in", "fido/out", "fido/msg"})
    fs::create_directories(setup / folder);

  // The addresses have to satisfy checkHptAreas: 21:1/999 is the TOSSERAKA of quelmark.ini, and
  // each CONNECTION there needs a Link with that Aka here. There is no include of
  // fido/quelmark.areas yet, since a run adds it after writing its first area.
  writeFile(setup / "fido/config",
            "# hpt's main configuration for the quelmark example\n"
            "Sysop The sysop\n"
            "Address 21:1/999\n"
            "Inbound " +
                at +
                "/fido/in\n"
                "Outbound " +
                at +
                "/fido/out\n"
                "\n"
                "Link Hub\n"
                "Aka 21:1/100\n"
                "Link Point\n"
                "Aka 21:1/101\n"
                "\n"
                "NetmailArea NETMAIL " +
                at +
                "/fido/msg/netmail -b Msg\n"
                "BadArea BAD " +
                at +
                "/fido/msg/bad -b Msg\n"
                "DupeArea DUPES " +
                at +
                "/fido/msg/dupes -b Msg\n"
                "EchoArea FSX_GEN " +
                at +
                "/IQ/MSGS/FSXGEN -b Msg -a 21:1/999 -d \"fsxNet general\" "
                "21:1/100 -def\n");

  writeDosText(setup / "quelmark.ini",
               "; quelmark settings for the hpt example: drive C: is this folder,\n"
               "; hpt's configuration is fido/config, and the areas go into\n"
               "; fido/quelmark.areas, which the run includes at its end.\n"
               "DRIVEC=.\n"
               "BBSSOFTWARE=INIQUITY\n"
               "BBSPATH=C:\\IQ\n"
               "ECHOMAILPATH=C:\\IQ\\MSGS\\\n"
               "TOSSER=HPT\n"
               "TOSSERCONFIG=fido/config\n"
               "; Iniquity keeps no address table: our address for the areas.\n"
               "TOSSERAKA=21:1/999\n"
               "GROUP=A\n"
               "CONNECTION=21:1/100\n"
               "CONNECTION=21:1/101\n");
  // Neither tag may already be an area in fido/config. The descriptions hold characters that hpt
  // treats specially: hptDescription turns [scripts] into [[]scripts] and "retro" into 'retro'.
  writeDosText(setup / "base.lst",
               "; New echomail areas: TAG FILENAME Description\n"
               "FSX_BOT FSXBOT |11Bots |07and [scripts]\n"
               "FSX_GAM FSXGAM Games \"retro\"\n");
}

// Builds the Renegade and CrashMail II example in the same order as the hpt one. The board's
// address is stored in RENEGADE.DAT here, so quelmark.ini names no TOSSERAKA.
void writeCrashmailSetup(const fs::path& root) {
  const fs::path setup = root / "crashmail";
  makeSetupFolder(setup);
  const std::string at = setup.string();

  RenegadeConfig config;
  config.setDataDirectory("C:\\RG\\DATA");
  config.setMessageRoot("C:\\RG\\MSGS");
  config.setMessageDirectory("C:\\RG\\MSGBASES");
  config.setDefaultOrigin("The quelmark example board");
  // The index counts from 0 while the AKA setting counts from 1, so this entry is AKA=1. The four
  // numbers are zone, net, node and point: 21:1/999 without a point.
  config.setAddress(0, NodeAddress{21, 1, 999, 0});
  writeFile(
      setup / "RG/RENEGADE.DAT",
      std::string_view(reinterpret_cast<const char*>(config.bytes.data()), config.bytes.size()));
  // The message files of the bases it has, as its editor made them.
  for (const char* name : {"LOCAL", "FSXGEN"}) {
    // Two names with three extensions give six empty files, from LOCAL.HDR to FSXGEN.SCN. They
    // belong in MSGBASES, apart from the message directories under MSGS.
    for (const char* extension : {".HDR", ".DAT", ".SCN"}) {
      writeFile(setup / "RG/MSGBASES" / (std::string(name) + extension), "");
    }
  }
  // The base file must exist and be empty before writeExistingBases inserts into it.
  writeFile(setup / "RG/DATA/MBASES.DAT", "");
  // The layout argument is left at its default, RenegadeLayout::older. A configuration of a later
  // layout would have to pass its own here, or the records would not match it.
  writeExistingBases(setup, BbsKind::renegade, "C:\\RG\\DATA\\MBASES.DAT", "C:\\RG\\MSGS\\",
                     {{"|11Local |03chat", "LOCAL", "s10"}, {"fsxNet general", "FSXGEN", ""}});
  for (const char* folder : {"fido/in", "fido/out", "fido/tmp", "fido/msg"}) {
    // These are the folders that crashmail.prefs names below; fido/msg is the parent of the
    // netmail and bad areas.
    fs::create_directories(setup / folder);
  }

  // FSX_GEN points at RG/MSGS/FSXGEN, the directory of the base written above, so board and tosser
  // share its messages. Both nodes that quelmark.ini lists as CONNECTION have a NODE line.
  writeFile(setup / "crashmail.prefs",
            "; CrashMail II's configuration for the quelmark example\n"
            "SYSOP \"The sysop\"\n"
            "LOGFILE \"" +
                at +
                "/fido/crashmail.log\"\n"
                "STATSFILE \"" +
                at +
                "/fido/crashmail.stats\"\n"
                "DUPEFILE \"" +
                at +
                "/fido/crashmail.dupes\" 200\n"
                "INBOUND \"" +
                at +
                "/fido/in\"\n"
                "OUTBOUND \"" +
                at +
                "/fido/out\"\n"
                "TEMPDIR \"" +
                at +
                "/fido/tmp\"\n"
                "CREATEPKTDIR \"" +
                at +
                "/fido/tmp\"\n"
                "PACKETDIR \"" +
                at +
                "/fido/out\"\n"
                "AKA 21:1/999\n"
                "NODE 21:1/100 \"\" \"\" AUTOADD\n"
                "NODE 21:1/101 \"\" \"\"\n"
                "NETMAIL \"NETMAIL\" 21:1/999 MSG \"" +
                at +
                "/fido/msg/netmail\"\n"
                "AREA \"BAD\" 21:1/999 MSG \"" +
                at +
                "/fido/msg/bad\"\n"
                "AREA \"FSX_GEN\" 21:1/999 MSG \"" +
                at +
                "/RG/MSGS/FSXGEN\"\n"
                "EXPORT %21:1/100\n"
                "DESCRIPTION \"fsxNet general\"\n");

  writeDosText(setup / "quelmark.ini",
               "; quelmark settings for the CrashMail example: drive C: is this\n"
               "; folder, CrashMail's configuration is crashmail.prefs.\n"
               "DRIVEC=.\n"
               "BBSSOFTWARE=RENEGADE\n"
               "BBSPATH=C:\\RG\n"
               "TOSSER=CRASHMAIL\n"
               "TOSSERCONFIG=crashmail.prefs\n"
               "; Our address is the first of RENEGADE.DAT's table (AKA=1).\n"
               "GROUP=A\n"
               "CONNECTION=21:1/100\n"
               "CONNECTION=21:1/101\n");
  writeDosText(setup / "base.lst",
               "; New echomail areas: TAG FILENAME Description\n"
               "FSX_BOT FSXBOT |11Bots |07and \"scripts\"\n"
               "FSX_GAM FSXGAM Games\n");
}

}  // namespace quelmark::examples
