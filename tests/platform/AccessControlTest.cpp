// The rule that turns a file's access list into who besides its owner may read or change it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/AccessControl.h"

namespace tvx::platform {
namespace {

TEST(AccessControlTest, names_who_besides_the_owner_may_read_or_change) {
  struct Case {
    const char* what;
    std::vector<AccessEntry> entries;
    FileAccessRights expected;
  };
  constexpr bool kAllow = true;
  constexpr bool kDeny = false;
  const Case cases[] = {
      {"owner alone", {{Trustee::Owner, kAllow, true, true}}, {}},
      {"owner, Administrators and SYSTEM with full access",
       {{Trustee::Owner, kAllow, true, true},
        {Trustee::Administrators, kAllow, true, true},
        {Trustee::System, kAllow, true, true}},
       {}},
      {"operators may read",
       {{Trustee::Owner, kAllow, true, true}, {Trustee::Operators, kAllow, true, false}},
       {.groupMayRead = true}},
      {"operators may change",
       {{Trustee::Operators, kAllow, true, true}},
       {.groupMayRead = true, .groupMayChange = true}},
      {"Users may read", {{Trustee::Other, kAllow, true, false}}, {.othersMayRead = true}},
      {"Everyone may append", {{Trustee::Other, kAllow, false, true}}, {.othersMayChange = true}},
      {"a denying entry gives nothing", {{Trustee::Other, kDeny, true, true}}, {}},
      {"a right not to read or change", {{Trustee::Other, kAllow, false, false}}, {}},
  };
  for (const Case& c : cases) {
    const FileAccessRights rights = RightsFromAccessEntries(c.entries);
    EXPECT_EQ(rights.groupMayRead, c.expected.groupMayRead) << c.what;
    EXPECT_EQ(rights.othersMayRead, c.expected.othersMayRead) << c.what;
    EXPECT_EQ(rights.groupMayChange, c.expected.groupMayChange) << c.what;
    EXPECT_EQ(rights.othersMayChange, c.expected.othersMayChange) << c.what;
  }
}

TEST(AccessControlTest, a_file_without_access_list_is_open_to_everyone) {
  const FileAccessRights rights = RightsFromAccessEntries({}, /*hasAccessList=*/false);
  EXPECT_TRUE(rights.othersMayRead);
  EXPECT_TRUE(rights.othersMayChange);
}

}  // namespace
}  // namespace tvx::platform
