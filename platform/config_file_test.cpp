#include "platform/config_file.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace quelmark {
namespace {

namespace fs = std::filesystem;

// A replacement is a new file renamed into place: it keeps the old one's
// owner and group only where this user may give them, and that is known
// before anything is written.
TEST(ConfigFileTest, AReplacementThatCannotKeepTheOwnerIsKnownBeforeAnyWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  constexpr uid_t kNobody = 65534;
  char pattern[] = "/tmp/quelmark-owner-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path top(pattern);
  const fs::path open = top / "open";  // anyone may write here
  const fs::path shut = top / "shut";  // only root may
  fs::create_directories(open);
  fs::create_directories(shut);
  ::chmod(top.c_str(), 0755);
  ::chmod(open.c_str(), 0777);
  ::chmod(shut.c_str(), 0755);
  auto make = [](const fs::path& file, uid_t uid, gid_t gid) {
    std::ofstream(file) << "x\n";
    EXPECT_EQ(::chown(file.c_str(), uid, gid), 0) << file;
    ::chmod(file.c_str(), 0666);
  };
  make(open / "ours", kNobody, kNobody);
  make(open / "roots", 0, 0);
  make(open / "root-group", kNobody, 0);
  make(shut / "ours", kNobody, kNobody);

  const struct {
    fs::path file;
    int error;
  } cases[] = {
      {open / "ours", 0},      {open / "roots", EPERM}, {open / "root-group", EPERM},
      {shut / "ours", EACCES}, {open / "missing", 0},   {shut / "missing", EACCES},
  };
  for (const auto& c : cases) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        ::_exit(99);
      }
      ::_exit(canReplaceKeepingOwner(c.file.string()));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << c.file;
    EXPECT_EQ(WEXITSTATUS(status), c.error) << c.file;
    EXPECT_EQ(replacementProblem(c.file.string()).empty(), true) << "root may replace " << c.file;
  }
  fs::remove_all(top);
}

}  // namespace
}  // namespace quelmark
