/*
 * Makes the access lists for new files and reads those of existing ones. PrivateDescriptor writes
 * the list as SDDL around the SID of the process's user, while AccessEntriesOf and OwnerKindOf
 * take an open handle and sort the SIDs they find into a few kinds. The owner and DACL pointers
 * they read point into the descriptor the system returned, so they hold only as long as the
 * SecurityDescriptor that frees it.
 */
#include <windows.h>
// windows.h first: these need its types.
#include <aclapi.h>
#include <sddl.h>

#include <stdexcept>

#include "platform/Registry.h"
#include "platform/windows/WindowsSecurity.h"
#include "platform/windows/WindowsText.h"

namespace zarno::platform {
namespace {

std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    throw std::runtime_error("cannot read the user of this process: " +
                             SystemErrorText(::GetLastError()));
  // The first call has no buffer and is expected to fail; it only reports the size the second one
  // needs.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  // Stays empty when a step below fails, so that the token is closed before the function throws.
  std::wstring text;
  if (::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    wchar_t* sid = nullptr;
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      text = sid;
      ::LocalFree(sid);
    }
  }
  ::CloseHandle(token);
  if (text.empty()) throw std::runtime_error("cannot read the user of this process");
  return text;
}

bool SidIs(PSID sid, WELL_KNOWN_SID_TYPE type) {
  return ::IsWellKnownSid(sid, type) != 0;
}

// The SID of the operators' group the installer named, if any.
std::vector<BYTE> OperatorsSid() {
  const auto name = SystemRegistry()->ReadString(RegistryRoot::LocalMachine,
                                                 "SOFTWARE\\zarno-onboarding", "OperatorsGroup");
  // No value, an empty one or a name the system cannot resolve all give an empty result, and then
  // no entry is matched to the operators.
  if (!name || name->empty()) return {};
  const std::wstring wide = WideFromUtf8(*name);
  DWORD sidSize = 0;
  DWORD domainSize = 0;
  SID_NAME_USE use{};
  ::LookupAccountNameW(nullptr, wide.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
  if (sidSize == 0) return {};
  std::vector<BYTE> sid(sidSize);
  // The domain is not used, but the lookup needs room for it to succeed.
  std::wstring domain(domainSize + 1, L'\0');
  if (!::LookupAccountNameW(nullptr, wide.c_str(), sid.data(), &sidSize, domain.data(), &domainSize,
                            &use))
    return {};
  return sid;
}

// NT SERVICE\TrustedInstaller, which owns the system's own files.
constexpr wchar_t kTrustedInstallerSid[] =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Gives "" when the SID cannot be converted, which OwnerKindOf takes as Other.
std::wstring SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return {};
  std::wstring result = text;
  ::LocalFree(text);
  return result;
}

// The generic bits are counted beside the file rights because an entry can carry them unmapped.
constexpr ACCESS_MASK kReadMask = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
// WRITE_DAC and WRITE_OWNER count as change, since whoever holds them can go on to grant
// themselves the rest.
constexpr ACCESS_MASK kChangeMask = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER |
                                    DELETE | GENERIC_WRITE | GENERIC_ALL;

}  // namespace

void LocalFreer::operator()(void* memory) const {
  if (memory) ::LocalFree(memory);
}

SecurityDescriptor PrivateDescriptor(FileReaders readers, bool container) {
  const std::wstring inherit = container ? L"OICI" : L"";
  // D:P keeps out entries inherited from the parent folder, and FA is full access. A file for its
  // owner alone gets D:P(A;;FA;;;SID); a folder readable by everyone has OICI in both entries and
  // ends in (A;OICI;FR;;;WD).
  std::wstring sddl = L"D:P(A;" + inherit + L";FA;;;" + CurrentUserSid() + L")";
  if (readers == FileReaders::Everyone) sddl += L"(A;" + inherit + L";FR;;;WD)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
    throw std::runtime_error("cannot make an access list: " + SystemErrorText(::GetLastError()));
  return SecurityDescriptor(descriptor);
}

std::vector<AccessEntry> AccessEntriesOf(void* fileHandle, bool* hasAccessList, bool folder) {
  // An entry holding FILE_DELETE_CHILD alone is thus a change on a folder and none on a file.
  const ACCESS_MASK changeMask = folder ? kChangeMask | FILE_DELETE_CHILD : kChangeMask;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  *hasAccessList = true;
  if (::GetSecurityInfo(static_cast<HANDLE>(fileHandle), SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    throw std::runtime_error("cannot read the access list: " + SystemErrorText(::GetLastError()));
  const SecurityDescriptor freed(descriptor);
  std::vector<AccessEntry> entries;
  // A null DACL lets everyone do everything, while an empty one lets nobody in. Both return no
  // entries, so the caller must look at *hasAccessList to tell them apart.
  if (dacl == nullptr) {
    *hasAccessList = false;
    return entries;
  }
  // Looked up once, ahead of the loop, as it reads the registry and resolves an account name.
  const std::vector<BYTE> operators = OperatorsSid();
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* ace = nullptr;
    if (!::GetAce(dacl, index, &ace)) continue;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;  // for what a folder holds, not itself
    // Object entries can hold GUIDs before the SID, so the cast below would not fit them.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE)
      continue;
    // Allowed and denied entries share their layout: header, mask, then the SID.
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    AccessEntry entry;
    entry.allows = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
    entry.read = (allowed->Mask & kReadMask) != 0;
    entry.change = (allowed->Mask & changeMask) != 0;
    // The first match wins, with the owner ahead of the groups: in a file owned by Administrators,
    // their entries are reported as Owner.
    if (owner && ::EqualSid(sid, owner))
      entry.trustee = Trustee::Owner;
    else if (SidIs(sid, WinBuiltinAdministratorsSid))
      entry.trustee = Trustee::Administrators;
    else if (SidIs(sid, WinLocalSystemSid))
      entry.trustee = Trustee::System;
    else if (!operators.empty() && ::EqualSid(sid, const_cast<BYTE*>(operators.data())))
      entry.trustee = Trustee::Operators;
    else
      entry.trustee = Trustee::Other;
    // Entries keep the order of the list, which matters because Windows evaluates allowing and
    // denying entries in that order.
    entries.push_back(entry);
  }
  return entries;
}

OwnerKind OwnerKindOf(void* fileHandle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(static_cast<HANDLE>(fileHandle), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                        &owner, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    throw std::runtime_error("cannot read the owner: " + SystemErrorText(::GetLastError()));
  const SecurityDescriptor freed(descriptor);
  if (owner == nullptr) return OwnerKind::Other;
  // The well-known accounts come before the user, so a process running as the local system sees
  // its own files as System, not User.
  if (SidIs(owner, WinBuiltinAdministratorsSid)) return OwnerKind::Administrators;
  if (SidIs(owner, WinLocalSystemSid)) return OwnerKind::System;
  // TrustedInstaller has no well-known SID type to test for, so it is compared as text.
  const std::wstring text = SidText(owner);
  if (text == kTrustedInstallerSid) return OwnerKind::TrustedInstaller;
  if (!text.empty() && text == CurrentUserSid()) return OwnerKind::User;
  return OwnerKind::Other;
}

}  // namespace zarno::platform
