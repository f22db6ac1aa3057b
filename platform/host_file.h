// What the text and data files share below their classes: opening an
// existing file on the host and the codes their failures stop with.
#ifndef QUELMARK_PLATFORM_HOST_FILE_H_
#define QUELMARK_PLATFORM_HOST_FILE_H_

#include <cstdint>
#include <string>

#include "platform/paths.h"
#include "platform/stop.h"
#include "text/text.h"

namespace quelmark {

inline constexpr std::int16_t kNotOpen = 103;
inline constexpr std::int16_t kReadFault = 100;
inline constexpr std::int16_t kWriteFault = 101;

// Opens an existing regular file at a host path; never creates or truncates.
// The open does not wait, so that a named pipe or a device in the file's
// place is refused at once rather than blocking the run for ever. A failure
// leaves its reason in words in `reason` when one is given.
std::int16_t openHostFile(const std::string& hostPath, int flags, int& fd,
                          std::string* reason = nullptr);

// The same for a DOS name through the path map; a failure is noted there.
std::int16_t openExisting(const PathMap& map, const Text& name, int flags, int& fd,
                          std::string& hostPath);

// The stop code of a write that failed with the host's `error`.
std::int16_t writeErrorCode(int error);

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_HOST_FILE_H_
