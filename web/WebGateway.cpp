/*
 * Runs websockify as a child process and looks after the browser sessions beside it. The
 * constructor prepares the folder, opens the control socket and waits until websockify listens;
 * Serve then alternates between answering one control request and checking the sessions.
 * AskGateway is the other end of that socket: it sends a short text, which Answer turns into a
 * call, and reads a reply starting with an ok or error line. No lock guards the session map, so
 * the methods that use it belong on one thread.
 */
#include "web/WebGateway.h"

#include <ctime>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "demo/ProgramSearch.h"
#include "platform/ChildProcess.h"
#include "platform/Environment.h"
#include "platform/LocalSocket.h"
#include "platform/LocalTime.h"
#include "platform/PrivateFiles.h"
#include "web/SessionSecrets.h"
#include "web/WebPage.h"
#include "web/WebSession.h"

namespace zarno::web {
namespace {

namespace fs = std::filesystem;
using platform::ChildLaunch;
using platform::ChildProcess;

// The longest wait for a connection in one round of Serve, and so roughly how often sessions,
// websockify and the stop condition are looked at when nothing comes in.
constexpr auto kTick = std::chrono::milliseconds(200);
// Applies to reading and to replying separately. Requests are handled one at a time, so a silent
// client holds up the sessions' checks for no longer than this.
constexpr auto kRequestLimit = std::chrono::seconds(2);
// A new session may take Xvnc's start and more.
constexpr auto kAnswerLimit = std::chrono::seconds(30);
constexpr auto kWebsockifyStartLimit = std::chrono::seconds(15);
constexpr char kOk[] = "ok\n";
constexpr char kError[] = "error\n";

// A given path is used as it is; only without one is the program searched for.
fs::path WebsockifyProgram(const fs::path& given) {
  if (!given.empty()) return given;
  fs::path found = demo::FindSiblingProgram("websockify", "");
  if (found.empty()) throw std::runtime_error("websockify not found on PATH (Debian: websockify)");
  return found;
}

// Whether websockify answers on its port: its settings lines end with the listening one.
bool WebsockifyListens(const fs::path& log) {
  // A log that does not exist yet reads as empty and so as not listening. The file is read from
  // its start on each call, so a line seen half written is found the next time.
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.find("Listen on ") != std::string::npos;
}

std::string LocalTimeText(std::chrono::system_clock::time_point time) {
  const auto local = platform::LocalTime(std::chrono::system_clock::to_time_t(time));
  if (!local) return "?";
  std::ostringstream text;
  text << std::put_time(&*local, "%Y-%m-%d %H:%M:%S");
  return text.str();
}

}  // namespace

// The order matters: CompleteOptions settles the folder and the public URL, PrepareFolder creates
// the folder the socket and the log lie in, and websockify starts last because its arguments point
// at what was prepared.
WebGateway::WebGateway(GatewayOptions options) : options_(std::move(options)) {
  CompleteOptions(options_);
  PrepareFolder();
  control_ = std::make_unique<platform::LocalSocketServer>(ControlSocket(options_.folder));
  const bool tls = !options_.certificateFile.empty();
  const fs::path log = options_.folder / "websockify.log";
  // The token plugin is a Python module looked up through the PYTHONPATH set below. ExpectOrigin
  // compares the browser's Origin header with the text given here, so it must be the bare,
  // lower-case origin and not the whole public URL.
  std::vector<std::string> argv = {WebsockifyProgram(options_.websockifyProgram).string(),
                                   "--web",
                                   (options_.folder / "www").string(),
                                   "--token-plugin",
                                   "zarno_web_tokens.TokenLinks",
                                   "--token-source",
                                   (options_.folder / "tokens").string(),
                                   "--auth-plugin",
                                   "ExpectOrigin",
                                   "--auth-source",
                                   OriginOf(options_.publicURL)};
  if (tls) {
    argv.insert(argv.end(), {"--cert", options_.certificateFile.string(), "--key",
                             options_.keyFile.string(), "--ssl-only"});
  } else {
    // websockify looks for "self.pem" in its current folder unless told otherwise: name one
    // that never exists, so it speaks plain HTTP.
    argv.insert(argv.end(), {"--cert", (options_.folder / "no-certificate.pem").string()});
  }
  argv.push_back(options_.listenHost + ":" + std::to_string(options_.listenPort));
  std::vector<std::string> environment = platform::CurrentEnvironment();
  // An inherited PYTHONPATH is dropped first, so the variable occurs once and names the gateway's
  // own folder.
  std::erase_if(environment, [](const std::string& e) { return e.starts_with("PYTHONPATH="); });
  environment.push_back("PYTHONPATH=" + (options_.folder / "python").string());
  websockify_ = std::make_unique<ChildProcess>(ChildLaunch{std::move(argv), environment, log});
  constexpr auto kStep = std::chrono::milliseconds(20);
  // Polls the log every 20 ms until websockify reports that it listens, ends by itself, or 15
  // seconds of sleeping have added up.
  for (auto waited = std::chrono::milliseconds(0); !WebsockifyListens(log); waited += kStep) {
    if (!websockify_->Running() || waited >= kWebsockifyStartLimit) {
      websockify_->Stop();
      std::ifstream in(log);
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      // Only the last 600 characters of the log go into the message, where the cause usually
      // stands; a shorter log is quoted whole.
      throw std::runtime_error("websockify did not start on " + options_.listenHost + ":" +
                               std::to_string(options_.listenPort) + ": " +
                               text.substr(text.size() > 600 ? text.size() - 600 : 0));
    }
    std::this_thread::sleep_for(kStep);
  }
}

// The sessions go before websockify, so they are torn down while it is still there.
WebGateway::~WebGateway() {
  sessions_.clear();
  if (websockify_) websockify_->Stop();
}

// Calling an empty std::function would throw, so a gateway without a report callback stays silent.
void WebGateway::Report(const std::string& line) const {
  if (options_.report) options_.report(line);
}

void WebGateway::PrepareFolder() {
  const fs::path& folder = options_.folder;
  platform::CreatePrivateFolder(folder);
  // Only this gateway's own files live here; what an earlier one left is made anew.
  std::error_code ignored;
  // remove_all deletes the symbolic links an earlier run left in www, not the noVNC folders they
  // point to.
  for (const char* part : {"www", "python", "tokens"}) fs::remove_all(folder / part, ignored);
  for (const char* part : {"www", "python", "tokens"}) platform::CreatePrivateFolder(folder / part);
  for (const WebPageFile& file : WebPageFiles())
    platform::CreatePrivateFile(folder / file.folder / file.name, file.content,
                                platform::FileReaders::OwnerOnly);
  // noVNC is linked into the served folder, not copied. The check comes first because a link to a
  // missing folder can be created without an error and would only fail later in the browser.
  for (const char* part : {"core", "vendor"}) {
    const fs::path target = options_.noVncFolder / part;
    if (!fs::is_directory(target))
      throw std::runtime_error("noVNC's " + std::string(part) + "/ is missing in " +
                               options_.noVncFolder.string() + " (Debian: novnc)");
    fs::create_directory_symlink(target, folder / "www" / part);
  }
}

// Blocks until stop returns true, which is asked once per round, or throws when websockify has
// ended, since no session can be reached without it.
void WebGateway::Serve(const std::function<bool()>& stop) {
  while (!stop()) {
    if (const auto connection = control_->Accept(kTick)) {
      // A client that sends no request in time gets no reply, and the loop simply goes on.
      if (const auto request = connection->ReadRequest(kRequestLimit))
        connection->Reply(Answer(*request), kRequestLimit);
    }
    CheckSessions();
    if (!websockify_->Running())
      throw std::runtime_error("websockify ended (status " + std::to_string(websockify_->Wait()) +
                               "); see " + (options_.folder / "websockify.log").string());
  }
}

void WebGateway::CheckSessions() {
  // One point in time serves all sessions of the round.
  const auto now = WebSession::Clock::now();
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    it->second->Check(now);
    if (it->second->State() == SessionState::Ended) {
      // Reported before the erase, which destroys the session that holds the reason; erase then
      // hands back the next valid iterator.
      Report("session " + std::to_string(it->first) + " ended: " + it->second->EndReason());
      it = sessions_.erase(it);
    } else
      ++it;
  }
}

std::string WebGateway::NewSession() {
  // Sessions that have ended are cleared out first, so they do not count against the limit. With a
  // limit of 4, a call that finds 3 running still succeeds and one that finds 4 is refused.
  CheckSessions();
  if (static_cast<int>(sessions_.size()) >= options_.maxSessions)
    throw std::runtime_error("no new session: " + std::to_string(options_.maxSessions) +
                             " sessions run already (MaxSessions)");
  // The number is used up even if the session then fails to start, so a number is not given out
  // twice.
  const int number = ++lastNumber_;
  auto session = std::make_unique<WebSession>(number, options_);
  // The token stands after the "#", a part of the URL browsers do not send to the server, so it
  // stays out of request logs. The report below leaves it out as well.
  const std::string link = options_.publicURL + "/#" + session->Token();
  Report("session " + std::to_string(number) + " started (Xvnc process " +
         std::to_string(session->XvncPid()) + ", wizard process " +
         std::to_string(session->WizardPid()) + ")");
  sessions_.emplace(number, std::move(session));
  return link;
}

std::string WebGateway::SessionList() const {
  std::string list;
  for (const auto& [number, session] : sessions_)
    list += std::to_string(number) + "  " + LocalTimeText(session->StartedAt()) + "  " +
            StateName(session->State()) + "\n";
  return list;
}

// The session is ended first, so that the reason exists for the report, and erased last.
void WebGateway::EndSession(int number) {
  const auto it = sessions_.find(number);
  if (it == sessions_.end()) throw std::runtime_error("no session " + std::to_string(number));
  it->second->End("ended by web end");
  Report("session " + std::to_string(number) + " ended: " + it->second->EndReason());
  sessions_.erase(it);
}

// Every std::exception becomes an error reply, so a failed request reaches the one who asked and
// does not end Serve.
std::string WebGateway::Answer(const std::string& request) {
  try {
    if (request == "session") return kOk + NewSession() + "\n";
    if (request == "sessions") {
      // SessionList is const and only reads the states, so they are brought up to date here.
      CheckSessions();
      return kOk + SessionList();
    }
    if (request.starts_with("end ")) {
      const std::string text = request.substr(4);
      // Digits alone rule out signs and spaces, and at most nine of them keep the value at or
      // below 999999999, which fits an int, so std::stoi cannot overflow.
      if (text.empty() || text.size() > 9 ||
          text.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("web end takes a session's number");
      EndSession(std::stoi(text));
      return kOk;
    }
    return std::string(kError) + "unknown request\n";
  } catch (const std::exception& error) {
    return std::string(kError) + error.what() + "\n";
  }
}

std::string AskGateway(const fs::path& folder, const std::string& request) {
  std::string reply;
  try {
    reply = platform::AskLocalSocket(ControlSocket(folder), request, kAnswerLimit);
  } catch (const std::runtime_error&) {
    // Whatever went wrong on the socket, such as a missing file or no answer in time, is reported
    // as no gateway running.
    throw std::runtime_error("no gateway answers in " + folder.string() +
                             " (start it with zarno-onboard web serve)");
  }
  if (reply.starts_with(kOk)) return reply.substr(std::string_view(kOk).size());
  if (reply.starts_with(kError)) {
    // The final newline ends the reply on the wire and is taken off before the text becomes an
    // exception message.
    std::string text = reply.substr(std::string_view(kError).size());
    while (text.ends_with('\n')) text.pop_back();
    throw std::runtime_error(text);
  }
  // Reached when the reply has neither prefix, for instance when it is empty.
  throw std::runtime_error("the gateway gave no answer");
}

}  // namespace zarno::web
