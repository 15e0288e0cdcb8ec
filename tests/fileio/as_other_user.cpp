/*
 * Lets tests run code as "nobody": Nobody finds that user only under root, and RunAs forks a child
 * that drops to it and reports through its exit status.
 */
#include "as_other_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvane::test {

std::optional<OtherUser> Nobody(std::string& reason) {
  if (geteuid() != 0) {
    reason = "needs root to switch to another user";
    return std::nullopt;
  }
  const passwd* entry = getpwnam("nobody");
  if (entry == nullptr) {
    reason = "no user \"nobody\" on this system";
    return std::nullopt;
  }
  return OtherUser{entry->pw_uid, entry->pw_gid};
}

int RunAs(const OtherUser& user, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return 127;
  if (child == 0) {
    // Groups and group go before the user, since after setuid the child may no longer change them.
    if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) _exit(126);
    const int result = body();
    // Clamped to 0–125 so a result never reads as 126 or 127.
    _exit(result < 0 || result > 125 ? 125 : result);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 127;
  return WEXITSTATUS(status);
}

}  // namespace morvane::test
