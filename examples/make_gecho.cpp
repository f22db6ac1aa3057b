// The GEcho example: a tosser whose area file already holds two echomail
// areas, and no BBS package, so every new base becomes an area alone; and
// the GEcho files of every example that has the tosser.
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "examples/setups.h"
#include "platform/paths.h"
#include "text/helpers.h"
#include "tosser/gecho.h"

namespace quelmark::examples {

namespace fs = std::filesystem;

void writeGechoFiles(const fs::path& setup, const ConnectionList& connections,
                     const std::vector<ExistingArea>& areas) {
  std::array<std::uint8_t, GechoAreaFileHeader::kSize> header{};
  encodeGechoHeader({GechoAreaFileHeader::kSize, GechoAreaRecord::kSize, 4}, header);
  writeFile(setup / "GECHO/AREAFILE.GE",
            std::string_view(reinterpret_cast<const char*>(header.data()), header.size()));
  writeFile(setup / "GECHO/AREAFILE.GEX", "");

  // The areas go through the same template, codecs and append as a run's,
  // so every fixed byte is what quelmark itself writes.
  PathMap paths;
  paths.currentDir = setup.string();
  paths.drives[2] = setup.string();
  GechoState gecho;
  openGechoIndex(gecho, paths, "C:\\GECHO\\");
  openGechoAreaFile(gecho, paths, "C:\\GECHO\\");
  checkGechoHeader(gecho);
  for (const ExistingArea& area : areas) {
    BaseSettings settings;
    settings.flags = option::kVisible | option::kTinySeenBy;
    fillGechoTemplate(gecho.areaTemplate, settings);
    fillGechoBase(gecho.areaTemplate, area.tag, area.description, area.messagePath, 'A');
    appendGechoArea(gecho, connections);
    const Text directory = stripTrailingBackslash(area.messagePath);
    // A base of the BBS may have made it already.
    if (!fileExists(paths, directory) && makeDirectory(paths, directory) != 0) {
      throw std::runtime_error(std::string("cannot make ") + area.messagePath);
    }
  }
  closeGechoFiles(gecho);
}

void writeGechoSetup(const fs::path& root) {
  const fs::path setup = root / "gecho";
  makeSetupFolder(setup);

  fs::create_directories(setup / "MSGS");
  ConnectionList uplinks;
  uplinks.entries = {NodeAddress{1, 234, 5, 0}, NodeAddress{1, 234, 7, 0}};
  writeGechoFiles(setup, uplinks,
                  {{"NET_SYSOP", "|14Net |07sysops", "C:\\MSGS\\NETSYSOP\\"},
                   {"NET_NEWS", "Network news", "C:\\MSGS\\NETNEWS\\"}});

  writeDosText(setup / "quelmark.ini",
               "; quelmark settings for the GEcho example: drive C: is this folder.\n"
               "DRIVEC=.\n"
               "TOSSER=GECHO\n"
               "TOSSERPATH=C:\\GECHO\n"
               "ECHOMAILPATH=C:\\MSGS\\\n"
               "GROUP=A\n"
               "VISIBLE=TRUE\n"
               "TINYSB=TRUE\n"
               "ORIGINAKA=0\n"
               "; The nodes that every new area is connected to; the area file\n"
               "; has room for four.\n"
               "CONNECTION=1:234/5\n"
               "CONNECTION=1:234/7\n");
  writeDosText(setup / "base.lst",
               "; New echomail areas: TAG FILENAME Description\n"
               "net_chat NETCHAT Net |11chat\n"
               "NET_TECH NETTECH Technical questions\n"
               "; GROUP and CONNECTION hold from here on, SECURITY for the next base alone.\n"
               ":GROUP=B\n"
               ":CONNECTION=2:250/1.3\n"
               ":SECURITY=TRUE\n"
               "INTL_ECHO INTLECHO |09International |07echo\n");
}

}  // namespace quelmark::examples
