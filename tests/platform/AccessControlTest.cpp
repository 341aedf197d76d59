// The rule that turns a file's access list into who besides its owner may read or change it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/AccessControl.h"

namespace zarno::platform {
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

// The path from the root folder down to the file; the settings file's rule refuses what the rule
// finds, naming the folder by its level.
TEST(SwapExposureTest, a_posix_path_is_safe_only_when_nobody_else_can_replace_an_entry) {
  using Kind = SwapExposure::Kind;
  const PathEntryStatus mine{};  // the user's or root's, not writable by others
  const PathEntryStatus foreign{.ownedByUserOrRoot = false};
  const PathEntryStatus shared{.othersMayWrite = true};
  const PathEntryStatus sticky{.othersMayWrite = true, .sticky = true};
  struct Case {
    const char* what;
    std::vector<PathEntryStatus> path;
    Kind expected;
    std::size_t level;
  };
  const Case cases[] = {
      {"a file of the user's in the user's folders", {mine, mine, mine, mine}, Kind::None, 0},
      {"a file of someone else's", {mine, mine, foreign}, Kind::FileOwner, 0},
      {"a private folder below /tmp", {mine, sticky, mine, mine}, Kind::None, 0},
      {"the user's file right in /tmp", {mine, sticky, mine}, Kind::None, 0},
      {"someone else's file in /tmp", {mine, sticky, foreign}, Kind::FileOwner, 0},
      {"someone else's folder below /tmp", {mine, sticky, foreign, mine}, Kind::FolderOwner, 2},
      {"a folder everyone may write", {mine, mine, shared, mine}, Kind::FolderChangeable, 2},
      {"a shared folder higher up", {mine, shared, mine, mine}, Kind::FolderChangeable, 1},
      {"a folder of someone else's", {mine, foreign, mine, mine}, Kind::FolderOwner, 1},
      {"a shared sticky folder below a shared one",
       {mine, shared, sticky, mine},
       Kind::FolderChangeable,
       1},
      {"the file alone", {mine}, Kind::None, 0},
  };
  for (const Case& c : cases) {
    const SwapExposure exposure = SwapExposureOfPath(c.path);
    EXPECT_EQ(exposure.kind, c.expected) << c.what;
    if (c.expected != Kind::None && c.expected != Kind::FileOwner) {
      EXPECT_EQ(exposure.level, c.level) << c.what;
    }
  }
}

TEST(SwapExposureTest, a_windows_file_is_safe_only_when_its_owner_and_folder_are_trusted) {
  using Kind = SwapExposure::Kind;
  const std::vector<AccessEntry> ownersAlone = {{Trustee::Owner, true, true, true},
                                                {Trustee::Administrators, true, true, true},
                                                {Trustee::System, true, true, true}};
  const std::vector<AccessEntry> usersMayAdd = {{Trustee::Owner, true, true, true},
                                                {Trustee::Other, true, true, true}};
  const std::vector<AccessEntry> usersMayRead = {{Trustee::Owner, true, true, true},
                                                 {Trustee::Other, true, true, false}};
  const std::vector<AccessEntry> operatorsMayChange = {{Trustee::Owner, true, true, true},
                                                       {Trustee::Operators, true, true, true}};
  const std::vector<AccessEntry> othersDenied = {{Trustee::Owner, true, true, true},
                                                 {Trustee::Other, false, true, true}};
  struct Case {
    const char* what;
    OwnerKind fileOwner;
    OwnerKind folderOwner;
    const std::vector<AccessEntry>* folderEntries;
    bool folderHasList;
    Kind expected;
  };
  const Case cases[] = {
      {"the user's file in the user's folder", OwnerKind::User, OwnerKind::User, &ownersAlone, true,
       Kind::None},
      {"owned by the Administrators", OwnerKind::Administrators, OwnerKind::Administrators,
       &ownersAlone, true, Kind::None},
      {"owned by SYSTEM", OwnerKind::System, OwnerKind::System, &ownersAlone, true, Kind::None},
      {"owned by TrustedInstaller", OwnerKind::TrustedInstaller, OwnerKind::TrustedInstaller,
       &ownersAlone, true, Kind::None},
      {"Users may read the folder", OwnerKind::User, OwnerKind::User, &usersMayRead, true,
       Kind::None},
      {"a denying entry for others", OwnerKind::User, OwnerKind::User, &othersDenied, true,
       Kind::None},
      {"the file of another user", OwnerKind::Other, OwnerKind::User, &ownersAlone, true,
       Kind::FileOwner},
      {"the folder of another user", OwnerKind::User, OwnerKind::Other, &ownersAlone, true,
       Kind::FolderOwner},
      {"Users may add to the folder", OwnerKind::User, OwnerKind::User, &usersMayAdd, true,
       Kind::FolderChangeable},
      {"the operators may change the folder", OwnerKind::User, OwnerKind::User, &operatorsMayChange,
       true, Kind::FolderChangeable},
      {"a folder without access list", OwnerKind::User, OwnerKind::User, &ownersAlone, false,
       Kind::FolderChangeable},
  };
  for (const Case& c : cases) {
    const SecuredEntry file{c.fileOwner, ownersAlone, true};
    const SecuredEntry folder{c.folderOwner, *c.folderEntries, c.folderHasList};
    EXPECT_EQ(SwapExposureOfWindowsFile(file, folder).kind, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace zarno::platform
