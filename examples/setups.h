// The example setups that quelmark-make-example writes: one function per
// setup, each making its own folder under the root it is given, and the
// small file helpers they share.
#ifndef QUELMARK_EXAMPLES_SETUPS_H_
#define QUELMARK_EXAMPLES_SETUPS_H_

#include <filesystem>
#include <string_view>

namespace quelmark::examples {

// A Renegade board: root/renegade; one of releases 1.19 to 1.40 (413-byte
// message base records): root/renegade-later.
void writeRenegadeSetup(const std::filesystem::path& root);
void writeRenegadeLaterSetup(const std::filesystem::path& root);
// An Iniquity board: root/iniquity.
void writeIniquitySetup(const std::filesystem::path& root);
// A GEcho tosser without a BBS package: root/gecho.
void writeGechoSetup(const std::filesystem::path& root);

// Makes `folder`; one that already exists is left alone and the generator
// stops (std::runtime_error), so that nothing of a board is overwritten.
void makeSetupFolder(const std::filesystem::path& folder);
// Writes a new file (its folders made on the way) with exactly these bytes.
void writeFile(const std::filesystem::path& file, std::string_view bytes);
// Text files in DOS form: every '\n' of `lines` becomes CR LF.
void writeDosText(const std::filesystem::path& file, std::string_view lines);

}  // namespace quelmark::examples

#endif  // QUELMARK_EXAMPLES_SETUPS_H_
