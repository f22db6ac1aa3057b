// Disk room taken before a write needs it, so that a full disk stops the
// writer before it has written anything.
#ifndef QUELMARK_PLATFORM_ALLOCATION_H_
#define QUELMARK_PLATFORM_ALLOCATION_H_

#include <cstdint>

#include "platform/stop.h"

namespace quelmark {

// Takes the room of [offset, offset + length); file systems that cannot
// allocate ahead are left to the writes.
void allocate(int fd, int mode, std::uint64_t offset, std::uint64_t length, Where where);

// Writing into a hole of a sparse file takes room on the disk, and through
// a map a disk that has none answers with SIGBUS. So the holes of the range
// are allocated first, and a full disk stops the move before anything has
// moved.
void allocateHoles(int fd, std::uint64_t from, std::uint64_t to, Where where);

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_ALLOCATION_H_
