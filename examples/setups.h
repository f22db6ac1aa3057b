// The example setups that quelmark-make-example writes: one function per
// setup, each making its own folder under the root it is given, and the
// small file helpers they share.
#ifndef QUELMARK_EXAMPLES_SETUPS_H_
#define QUELMARK_EXAMPLES_SETUPS_H_

#include <filesystem>
#include <string_view>
#include <vector>

#include "bbs/bbs.h"
#include "settings/connections.h"

namespace quelmark::examples {

// A Renegade board: root/renegade; one of releases 1.19 to 1.40 (413-byte
// message base records): root/renegade-later.
void writeRenegadeSetup(const std::filesystem::path& root);
void writeRenegadeLaterSetup(const std::filesystem::path& root);
// An Iniquity board: root/iniquity.
void writeIniquitySetup(const std::filesystem::path& root);
// A GEcho tosser without a BBS package: root/gecho.
void writeGechoSetup(const std::filesystem::path& root);
// A board with both, Renegade 1.30 to 1.40 and GEcho, to join a network
// on: root/network, with the hub's echolist EXAMPLE.NA and no base.lst.
void writeNetworkSetup(const std::filesystem::path& root);
// The tossers that run on the host: an Iniquity board with hpt (root/hpt)
// and a Renegade board with CrashMail II (root/crashmail).
void writeHptSetup(const std::filesystem::path& root);
void writeCrashmailSetup(const std::filesystem::path& root);

// A base that the board had before quelmark ran.
struct ExistingBase {
  const char* description;
  const char* fileName;
  const char* acs;
};
// Fills the empty message base file `file` (a DOS name on drive C:, which
// is `setup`) with the bases, through the same template, codec and
// insertion as a run, so the QWK numbers and every fixed byte are what
// quelmark itself writes; makes the message root and the bases'
// directories.
void writeExistingBases(const std::filesystem::path& setup, BbsKind kind, const Text& file,
                        const Text& messageRoot, const std::vector<ExistingBase>& bases,
                        RenegadeLayout layout = RenegadeLayout::older);

// An area that the tosser had before quelmark ran.
struct ExistingArea {
  const char* tag;
  const char* description;
  const char* messagePath;
};
// Writes C:\GECHO\AREAFILE.GE (a header with four connection slots) and
// its index under `setup`, with the areas appended as a run appends them,
// each connected to `connections`, and makes their message directories.
void writeGechoFiles(const std::filesystem::path& setup, const ConnectionList& connections,
                     const std::vector<ExistingArea>& areas);

// Makes `folder`; one that already exists is left alone and the generator
// stops (std::runtime_error), so that nothing of a board is overwritten.
void makeSetupFolder(const std::filesystem::path& folder);
// Writes a new file (its folders made on the way) with exactly these bytes.
void writeFile(const std::filesystem::path& file, std::string_view bytes);
// Text files in DOS form: every '\n' of `lines` becomes CR LF.
void writeDosText(const std::filesystem::path& file, std::string_view lines);

}  // namespace quelmark::examples

#endif  // QUELMARK_EXAMPLES_SETUPS_H_
