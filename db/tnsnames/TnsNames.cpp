// Our tnsnames.ora reader. It only needs the net service names, so an entry's description is
// skipped as a balanced group of parentheses without being interpreted.
#include "db/tnsnames/TnsNames.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <system_error>

#include "base/UnicodeCase.h"
#include "config/Settings.h"
#include "db/drivers/oci/OciClientLocation.h"
#include "platform/Registry.h"

namespace zarno::db::tnsnames {

namespace {

namespace fs = std::filesystem;

// Bounds for outside input: bytes read of one file, files read through IFILE in total, and how
// deep includes may nest.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;
constexpr std::size_t kMaxFiles = 256;
constexpr std::size_t kMaxIncludeDepth = 32;

enum class TokenKind { Word, Quoted, Open, Close, Equals, Comma };

struct Token {
  TokenKind kind;
  std::string_view text;
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  bool Next(Token& token) {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '#') {
        const auto end = text_.find('\n', pos_);
        pos_ = end == std::string_view::npos ? text_.size() : end;
      } else if (c == '(' || c == ')' || c == '=' || c == ',') {
        ++pos_;
        token = {c == '('   ? TokenKind::Open
                 : c == ')' ? TokenKind::Close
                 : c == '=' ? TokenKind::Equals
                            : TokenKind::Comma,
                 text_.substr(pos_ - 1, 1)};
        return true;
      } else if (c == '"' || c == '\'') {
        // A quoted value ends at its closing quote or, when that is missing, at the line's end.
        const std::size_t start = pos_ + 1;
        std::size_t end = start;
        while (end < text_.size() && text_[end] != c && text_[end] != '\n') ++end;
        token = {TokenKind::Quoted, text_.substr(start, end - start)};
        pos_ = end < text_.size() && text_[end] == c ? end + 1 : end;
        return true;
      } else {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsDelimiter(text_[pos_])) ++pos_;
        token = {TokenKind::Word, text_.substr(start, pos_ - start)};
        return true;
      }
    }
    return false;
  }

 private:
  static bool IsDelimiter(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '#' ||
           c == '(' || c == ')' || c == '=' || c == ',' || c == '"' || c == '\'';
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

bool IsIfile(const std::vector<std::string>& names) {
  return names.size() == 1 && base::UpperCase(names.front()) == "IFILE";
}

std::string Key(std::string_view name) {
  return base::UpperCase(name);
}

// Sorts without regard to case and keeps the first spelling of every name.
std::vector<std::string> SortedUnique(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> keyed;
  std::set<std::string> seen;
  for (const std::string& name : names) {
    std::string key = Key(name);
    if (seen.insert(key).second) keyed.emplace_back(std::move(key), name);
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> sorted;
  sorted.reserve(keyed.size());
  for (auto& [key, name] : keyed) sorted.push_back(std::move(name));
  return sorted;
}

// The file's text up to the bound; nothing when it is no readable file.
std::optional<std::string> ReadCapped(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Read in chunks: a file of a few hundred bytes must not cost a buffer of the whole bound.
  std::string text;
  char chunk[64 * 1024];
  while (text.size() < kMaxFileBytes) {
    const std::size_t wanted = std::min(sizeof chunk, kMaxFileBytes - text.size());
    in.read(chunk, static_cast<std::streamsize>(wanted));
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

fs::path Identity(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(path, error);
  if (error) return fs::absolute(path, error).lexically_normal();
  return canonical;
}

class TnsNamesReader {
 public:
  void Read(const fs::path& path, std::size_t depth) {
    if (depth > kMaxIncludeDepth || visited_.size() >= kMaxFiles) return;
    if (!visited_.insert(Identity(path)).second) return;  // a cycle, or read already
    const std::optional<std::string> text = ReadCapped(path);
    if (!text) return;
    files_.push_back(path.string());
    const TnsNamesContent content = ParseTnsNames(*text);
    names_.insert(names_.end(), content.names.begin(), content.names.end());
    for (const std::string& include : content.includes) {
      fs::path included(include);
      if (included.is_relative()) included = path.parent_path() / included;
      Read(included, depth + 1);
    }
  }

  const std::vector<std::string>& Names() const { return names_; }
  const std::vector<std::string>& Files() const { return files_; }

 private:
  std::set<fs::path> visited_;
  std::vector<std::string> names_;
  std::vector<std::string> files_;
};

constexpr const char* kRegistryOracleKey = "SOFTWARE\\ORACLE";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

TnsNamesContent ParseTnsNames(std::string_view text) {
  TnsNamesContent content;
  Tokenizer tokenizer(text);
  std::vector<std::string> pending;  // names read before "="
  bool expectValue = false;          // "=" read, the value comes next
  std::size_t depth = 0;             // inside an entry's parentheses
  std::vector<std::string> owners;   // the names of the group being skipped
  Token token{};
  while (tokenizer.Next(token)) {
    if (depth > 0) {
      if (token.kind == TokenKind::Open) {
        ++depth;
      } else if (token.kind == TokenKind::Close && --depth == 0) {
        content.names.insert(content.names.end(), owners.begin(), owners.end());
        owners.clear();
      }
      continue;
    }
    switch (token.kind) {
      case TokenKind::Word:
        if (expectValue) {
          // A plain value: the file an IFILE entry names; any other such entry is no service.
          if (IsIfile(pending)) content.includes.emplace_back(token.text);
          pending.clear();
          expectValue = false;
        } else {
          pending.emplace_back(token.text);
        }
        break;
      case TokenKind::Quoted:
        // Only a value may be quoted (an IFILE's file name with blanks), never a name.
        if (expectValue && IsIfile(pending)) content.includes.emplace_back(token.text);
        pending.clear();
        expectValue = false;
        break;
      case TokenKind::Comma:
        if (expectValue) {
          pending.clear();
          expectValue = false;
        }
        break;
      case TokenKind::Equals:
        if (expectValue) pending.clear();  // "A = = ..." declares nothing
        expectValue = !expectValue;
        break;
      case TokenKind::Open:
        depth = 1;
        // A description without "=" before it belongs to no name.
        if (expectValue && !IsIfile(pending)) owners = std::move(pending);
        pending.clear();
        expectValue = false;
        break;
      case TokenKind::Close:
        pending.clear();
        expectValue = false;
        break;
    }
  }
  return content;
}

TnsAdminSources CurrentTnsAdminSources(const platform::Registry& registry) {
  TnsAdminSources sources;
  sources.tnsAdmin = Environment("TNS_ADMIN");
  sources.oracleHome = Environment("ORACLE_HOME");
  const std::vector<db::oci::OracleHome> homes = db::oci::OracleHomes(registry);
  std::string homeKey;
  if (const std::optional<db::oci::OciLibraryLocation> client =
          db::oci::LocateOciLibrary(db::oci::OciLibraryCandidates(registry))) {
    sources.clientFolder = client->Folder();
    if (const std::optional<db::oci::OracleHome> home = db::oci::HomeOfClient(*client, homes)) {
      sources.clientHome = home->folder;
      homeKey = home->registryKey;
    }
  }
  sources.registryTnsAdmin = RegistryTnsAdmin(registry, homeKey);
  return sources;
}

TnsAdminSources CurrentTnsAdminSources() {
  return CurrentTnsAdminSources(*platform::SystemRegistry());
}

std::optional<TnsAdminFolder> FindTnsAdminFolder(const TnsAdminSources& sources) {
  const auto networkAdmin = [](const std::string& folder) {
    return (fs::path(folder) / "network" / "admin").string();
  };
  if (!sources.tnsAdmin.empty()) return TnsAdminFolder{"TNS_ADMIN", sources.tnsAdmin};
  if (!sources.registryTnsAdmin.empty()) {
    return TnsAdminFolder{"registry", sources.registryTnsAdmin};
  }
  if (!sources.oracleHome.empty()) {
    return TnsAdminFolder{"ORACLE_HOME", networkAdmin(sources.oracleHome)};
  }
  // A client of a full home keeps its settings in the home, not beside the library in its bin.
  if (!sources.clientHome.empty()) {
    return TnsAdminFolder{"Oracle home", networkAdmin(sources.clientHome)};
  }
  if (!sources.clientFolder.empty()) {
    return TnsAdminFolder{"client folder", networkAdmin(sources.clientFolder)};
  }
  return std::nullopt;
}

std::string RegistryTnsAdmin(const platform::Registry& registry, const std::string& homeKey) {
  for (const std::string& key : {homeKey, std::string(kRegistryOracleKey)}) {
    if (key.empty()) continue;
    const std::optional<std::string> value =
        registry.ReadString(platform::RegistryRoot::LocalMachine, key, "TNS_ADMIN");
    if (value && !value->empty()) return *value;
  }
  return "";
}

std::string TnsAdminDirectory() {
  const std::optional<TnsAdminFolder> folder = FindTnsAdminFolder(CurrentTnsAdminSources());
  return folder ? folder->directory : std::string();
}

TnsNamesFiles ReadTnsNamesFiles(const std::string& path) {
  TnsNamesReader reader;
  try {
    reader.Read(fs::path(path), 0);
  } catch (...) {
    // Never fails: what was read so far is the answer.
  }
  return {SortedUnique(reader.Names()), reader.Files()};
}

std::vector<std::string> ReadTnsNamesFile(const std::string& path) {
  return ReadTnsNamesFiles(path).names;
}

std::vector<std::string> ReadOracleNetServiceNames() {
  const std::string directory = TnsAdminDirectory();
  if (directory.empty()) return {};
  return ReadTnsNamesFile((fs::path(directory) / "tnsnames.ora").string());
}

const std::vector<std::string>& OracleNetServiceNames() {
  static const std::vector<std::string> names = ReadOracleNetServiceNames();
  return names;
}

std::vector<std::string> MergeAliasLists(const std::vector<std::string>& first,
                                         const std::vector<std::string>& second) {
  std::vector<std::string> all = first;
  all.insert(all.end(), second.begin(), second.end());
  return SortedUnique(all);
}

std::vector<std::string> OracleAliasList(const zarno::config::Settings& settings) {
  return MergeAliasLists(settings.EmbeddedAliases(), OracleNetServiceNames());
}

}  // namespace zarno::db::tnsnames
