// The example to join a network on: a Renegade board of the later releases
// with the GEcho tosser, already a node of the example network (one of its
// echoes is on the board), and the echolist its hub hands out.
#include <string>
#include <string_view>

#include "examples/setups.h"

namespace quelmark::examples {

namespace fs = std::filesystem;

void writeNetworkSetup(const fs::path& root) {
  const fs::path setup = root / "network";
  makeSetupFolder(setup);

  // The configuration of releases 1.30 to 1.40: the board's own address
  // first, the example network's second.
  RenegadeConfig config(RenegadeLayout::later, 11473);
  config.setDataDirectory("C:\\RG\\DATA");
  config.setMessageRoot("C:\\RG\\MSGS");
  config.setMessageDirectory("C:\\RG\\MSGBASES");
  config.setDefaultOrigin("The quelmark example board");
  config.setAddress(0, NodeAddress{1, 234, 5, 0});
  config.setAddress(1, NodeAddress{99, 1, 100, 0});
  writeFile(
      setup / "RG/RENEGADE.DAT",
      std::string_view(reinterpret_cast<const char*>(config.bytes.data()), config.bytes.size()));
  // The message files of the bases it has, as its editor made them.
  for (const char* name : {"LOCAL", "SYSOP", "EXN_SYSO"}) {
    for (const char* extension : {".HDR", ".DAT", ".SCN"}) {
      writeFile(setup / "RG/MSGBASES" / (std::string(name) + extension), "");
    }
  }
  writeFile(setup / "RG/DATA/MBASES.DAT", "");
  writeExistingBases(setup, BbsKind::renegade, "C:\\RG\\DATA\\MBASES.DAT", "C:\\RG\\MSGS\\",
                     {{"|11Local |03chat", "LOCAL", "s10"},
                      {"Sysop messages", "SYSOP", "s255"},
                      {"ExampleNet sysops", "EXN_SYSO", "s20"}},
                     config.layout);
  ConnectionList hub;
  hub.entries = {NodeAddress{99, 1, 1, 0}};
  writeGechoFiles(setup, hub, {{"EXN_SYSOPS", "ExampleNet sysops", "C:\\RG\\MSGS\\EXN_SYSO\\"}});

  writeDosText(setup / "quelmark.ini",
               "; quelmark settings for joining ExampleNet on a Renegade board with\n"
               "; GEcho. Drive C: is this folder, as the DOS emulator mounts it.\n"
               "DRIVEC=.\n"
               "BBSSOFTWARE=RENEGADE\n"
               "BBSPATH=C:\\RG\n"
               "TOSSER=GECHO\n"
               "TOSSERPATH=C:\\GECHO\n"
               "; The board's address in the network: the second of RENEGADE.DAT's\n"
               "; table (99:1/100), and the same address by the tosser's own number.\n"
               "AKA=2\n"
               "ORIGINAKA=1\n"
               "; The hub: every new area is linked to it. It must be a node of the\n"
               "; tosser as well, and the areas asked for with the hub's areafix.\n"
               "CONNECTION=99:1/1\n"
               "; The tosser's group for the network's areas.\n"
               "GROUP=E\n"
               "ACS=s20\n"
               "POSTACS=s30\n"
               "MAXMESSAGES=500\n"
               "ADDORIGIN=TRUE\n"
               "ORIGINLINE=quelmark example board\n");
  // What the hub hands out; quelmark-import makes base.lst of it.
  writeDosText(setup / "EXNET.NA",
               "; EXNET.NA: the echoes of ExampleNet, from its hub 99:1/1\n"
               "EXN_GENERAL     General chat\n"
               "EXN_SYSOPS      ExampleNet sysops\n"
               "EXN_TECHNICAL   Technical questions\n"
               "EXN_TECHNOLOGY  Technology news\n"
               "EXN_ADS         BBS adverts\n");
}

}  // namespace quelmark::examples
