// Runs test code as an ordinary user: the tests run as root, whom no file permission stops.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace morvane::test {

struct OtherUser {
  uid_t uid;
  gid_t gid;
};

/// The user "nobody", or nothing when there is none or this process cannot switch to it (not
/// root); then `reason` says why, for the skip message.
std::optional<OtherUser> Nobody(std::string& reason);

/// Runs `body` in a forked child that has become `user` and returns its result (0 to 125), or
/// 126 when the switch failed, or 127 when the child did not end normally. The child must not
/// use gtest's assertions: it reports through its result.
int RunAs(const OtherUser& user, const std::function<int()>& body);

}  // namespace morvane::test
