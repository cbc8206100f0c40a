// The persistent web profile: what the portal stores survives a restart, and
// the folder that holds it is this user's alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "e2e/support/e2e_fixture.hpp"

namespace zelvor::e2e {
namespace {

class ProfileTest : public WindowTest {};

namespace fs = std::filesystem;

unsigned modeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Opens `path` for reading as the user nobody, in a child: 0 when it opened,
// else the errno. Only root can be someone else.
int openAsNobody(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(255);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::_exit(fd >= 0 ? 0 : errno);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ProfileTest, LocalStorageAndThePortalsCookieSurviveARestart) {
  const std::string storage = "message " + portal_->origin() + "dealer/\tstorage ";
  {
    auto first = startLoadedClient();
    // A fresh profile: the page counts its first visit; the portal's cookie
    // arrives with the response, so the page already sees visit 1.
    EXPECT_EQ(first->waitForLine(storage), storage + "1 zelvor_visits=1");
    first->send("close");
    ASSERT_EQ(first->waitForExit(), 0);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dataHome_ + "/com.zelvor.dev"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dataHome_ + "/com.zelvor.dev/cookies.sqlite"));
  auto second = startLoadedClient();
  EXPECT_EQ(second->waitForLine(storage), storage + "2 zelvor_visits=2");
}

TEST_F(ProfileTest, TheProfileFolderIsThisUsersAloneWhetherNewOrFound) {
  const mode_t umaskBefore = ::umask(022);
  // Others may enter the folders above it, as they may a home folder.
  fs::permissions(temp_->path(), fs::perms(0755));
  const std::string profile = dataHome_ + "/com.zelvor.dev";
  const std::string cookies = profile + "/cookies.sqlite";
  {
    auto first = startLoadedClient();
    first->send("close");
    ASSERT_EQ(first->waitForExit(), 0);
  }
  EXPECT_EQ(modeOf(profile), 0700u);
  ASSERT_TRUE(fs::is_regular_file(cookies));
  if (::geteuid() == 0) {
    // The engine's file itself is readable by all (0644 under this umask):
    // only the folder keeps others out.
    EXPECT_EQ(openAsNobody(cookies), EACCES);
    ::chmod(profile.c_str(), 0755);
    EXPECT_EQ(openAsNobody(cookies), 0) << "the file is not open to others, so the folder's mode shows nothing";
  } else {
    ::chmod(profile.c_str(), 0755);
  }

  // A profile left open by an earlier version is tightened at the next start.
  auto second = startLoadedClient();
  EXPECT_EQ(modeOf(profile), 0700u);
  if (::geteuid() == 0) {
    EXPECT_EQ(openAsNobody(cookies), EACCES);
  }
  ::umask(umaskBefore);
}

}  // namespace
}  // namespace zelvor::e2e
