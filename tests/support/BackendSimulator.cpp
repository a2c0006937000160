/*
 * Runs a loopback HTTPS server on libmicrohttpd, one thread per connection, in front of a Store,
 * so a client under test can be driven against scripted answers. Each request is gathered into a
 * PendingRequest across several callback calls, then logged and answered either by the store's
 * default endpoint behaviour or by a per-endpoint SimOverride that can hold, delay, stay silent,
 * drop the connection, gzip the body or write its own status line into the GnuTLS session. The
 * test thread and the server threads share three guarded areas: the request log with connection
 * counts, the override table, and the hold state (stopping flag and release counter with a
 * condition variable). Construction starts the store, TLS material, CA file and daemon; stop wakes
 * every held request before the daemon is shut down.
 */
#include "BackendSimulator.h"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

#include "BackendSimCertificates.h"
#include "BackendSimStore.h"
#include "platform/ui/Testing.h"

namespace {

// Only paths under this prefix reach the store; endpointOf strips it and baseUrl appends it.
const std::string kPrefix = "/kovent/rest/";

// Per-request state libmicrohttpd keeps in *requestState: made in onUri (or onRequest as a
// fallback) and freed in onCompleted.
struct PendingRequest {
  std::string rawUri;
  std::string body;
  // The first onRequest call carries only the headers; this flag lets that call return without
  // serving so the body can arrive in later calls.
  bool headersSeen = false;
};

// The size check comes first so std::equal never reads past the end of b.
bool equalsIgnoreCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The buffer is 4 * ceil(n / 3) plus one byte for the NUL that EVP_EncodeBlock writes; its return
// value excludes the NUL, which resize drops. For "DB:x" (4 bytes) the buffer is 9 and the result
// 8 characters.
std::string base64(const std::string& text) {
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// Decoded as PHP decodes a query: %XX and "+" for a blank.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      // With the loop's ++i this skips both hex digits, so "a%20b" gives "a b"; a lone "%" or
      // "%zz" falls to the else branch and stays literal.
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Only the text after the first '?' counts; pairs split on '&' and name and value are decoded
// separately, so an encoded '&' or '=' stays inside its value. For "?a=1&a=2&b&=x" the result is
// a:"1" and b:"", and the pair with an empty name is dropped.
std::map<std::string, std::string> parseQuery(const std::string& rawPath) {
  std::map<std::string, std::string> values;
  const std::size_t mark = rawPath.find('?');
  if (mark == std::string::npos) return values;
  std::string_view rest(rawPath);
  rest.remove_prefix(mark + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    // Without another '&', substr(0, npos) takes the rest.
    const std::string_view pair = rest.substr(0, amp);
    const std::size_t equals = pair.find('=');
    const std::string name = percentDecoded(pair.substr(0, equals));
    const std::string value =
        equals == std::string_view::npos ? std::string() : percentDecoded(pair.substr(equals + 1));
    if (!name.empty()) values.emplace(name, value);  // the first of a repeated name stays
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return values;
}

// Without a '?', find gives npos and substr(0, npos) returns the whole string.
std::string pathOf(const std::string& rawPath) { return rawPath.substr(0, rawPath.find('?')); }

// Under the prefix, everything after it is the endpoint, slashes included; otherwise the last
// segment. "/kovent/rest/getMenu.php?x=1" gives "getMenu.php", "/other/a.php" gives "a.php", and a
// path with no '/' comes back whole because npos + 1 wraps to 0.
std::string endpointOf(const std::string& rawPath) {
  const std::string path = pathOf(rawPath);
  if (path.rfind(kPrefix, 0) == 0) return path.substr(kPrefix.size());
  return path.substr(path.rfind('/') + 1);
}

// The CRC-32 that the gzip trailer needs: a 256-entry table built once on first use, then one
// lookup per byte, with the register started and finished by XOR with all ones.
std::uint32_t crc32(const std::string& data) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char byte : data) c = table[(c ^ byte) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// A gzip member of stored deflate blocks: a valid encoding that needs no compressor here.
std::string gzipped(const std::string& data) {
  // The explicit length 10 is needed because the literal holds NUL bytes that would otherwise end
  // the string early.
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  auto little = [&out](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  std::size_t at = 0;
  // A do-while, so empty input still gets one final stored block of length 0, which the deflate
  // stream needs.
  do {
    // Stored blocks hold at most 65535 bytes: 70000 bytes become blocks of 65535 and 4465, with
    // only the last flagged final.
    const std::size_t length = std::min<std::size_t>(65535, data.size() - at);
    // Bit 0 is BFINAL and the next two bits, zero, select a stored block; the remaining bits are
    // the padding a stored block skips to reach the byte boundary.
    out += static_cast<char>(at + length == data.size() ? 1 : 0);
    little(static_cast<std::uint32_t>(length), 2);
    // LEN followed by NLEN, its ones' complement, both little-endian.
    little(static_cast<std::uint32_t>(~length & 0xFFFF), 2);
    out.append(data, at, length);
    at += length;
  } while (at < data.size());
  // The gzip trailer: CRC-32 of the uncompressed data, then its size modulo 2^32.
  little(crc32(data), 4);
  little(static_cast<std::uint32_t>(data.size() & 0xFFFFFFFFu), 4);
  return out;
}

std::string clientAddressOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr || info->client_addr->sa_family != AF_INET) return "127.0.0.1";
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(info->client_addr)->sin_addr, text, sizeof text);
  return text;
}

// Writes the whole message into the TLS session libmicrohttpd runs, within a bounded time.
bool sendAll(gnutls_session_t session, int fd, const std::string& message) {
  // One ten-second deadline for the whole message, not for each write.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::size_t sent = 0;
  while (sent < message.size()) {
    const ssize_t n = gnutls_record_send(session, message.data() + sent, message.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    // Any other error ends the send; only AGAIN and INTERRUPTED wait for the socket and retry.
    if (n != GNUTLS_E_AGAIN && n != GNUTLS_E_INTERRUPTED) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{fd, POLLOUT, 0};
    // The poll result is not checked: the loop retries the send and checks the deadline again
    // either way.
    poll(&wait, 1, static_cast<int>(left.count()));
  }
  return true;
}

}  // namespace

// The first header whose name matches without regard to case wins; an absent header gives "", the
// same as an empty value.
std::string SimRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoreCase(key, name)) return value;
  return {};
}

// rawPath is parsed again on each call.
std::string SimRequest::query(const std::string& name) const {
  const auto values = parseQuery(rawPath);
  const auto found = values.find(name);
  return found == values.end() ? std::string() : found->second;
}

struct BackendSimulator::Impl {
  explicit Impl(BackendSimOptions opts) : options(std::move(opts)) {}

  BackendSimOptions options;
  std::unique_ptr<backendsim::Store> store;
  backendsim::TlsMaterial tls;
  std::string caPath;
  std::filesystem::path tempDir;
  // Base64 of "DB:" plus each database name, compared with the text after "Basic ".
  std::vector<std::string> acceptedCredentials;
  MHD_Daemon* daemon = nullptr;
  int port = 0;

  mutable std::mutex logMutex;
  std::vector<SimRequest> log;
  int opened = 0, closed = 0;  // connections, under logMutex

  std::mutex overrideMutex;
  std::map<std::string, SimOverride> overrides;

  std::mutex holdMutex;
  std::condition_variable holdCv;
  // Set once by stop; ends every hold and makes later requests close without a reply.
  bool stopping = false;
  // Raised by each releaseHeldRequests; a request holds until this differs from the value it saw
  // when it arrived.
  unsigned long long releases = 0;

  void start();
  void stop();

  static void* onUri(void* cls, const char* uri, MHD_Connection* connection);
  static MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                              const char* version, const char* uploadData, size_t* uploadSize, void** requestState);
  static void onCompleted(void* cls, MHD_Connection* connection, void** requestState, MHD_RequestTerminationCode code);
  static void onConnection(void* cls, MHD_Connection* connection, void** socketContext,
                           MHD_ConnectionNotificationCode code);

  MHD_Result serve(MHD_Connection* connection, PendingRequest& pending, const char* method);
  std::optional<SimOverride> takeOverride(const std::string& endpoint);
  backendsim::Reply defaultReply(const SimRequest& request, MHD_Connection* connection);
  // Waits the time given (forever: -1), or until a release after `generation` (releasable) or the
  // end; true when it ended by the time or the release.
  bool hold(int milliseconds, bool releasable, unsigned long long generation);
  MHD_Result respond(MHD_Connection* connection, int status, const std::string& reason, std::string body,
                     const std::string& contentType, bool gzip,
                     const std::vector<std::pair<std::string, std::string>>& headers = {});
  bool authorized(const SimRequest& request) const;
  std::size_t countLogged(const std::string& endpoint) const;
};

// The pointer returned here becomes the request's *requestState, so onRequest gets the uri as this
// callback was given it, query included, which parseQuery needs later.
void* BackendSimulator::Impl::onUri(void*, const char* uri, MHD_Connection*) {
  auto* pending = new PendingRequest;
  pending->rawUri = uri ? uri : "";
  return pending;
}

// Frees the request state whatever the termination code and clears the slot.
void BackendSimulator::Impl::onCompleted(void*, MHD_Connection*, void** requestState, MHD_RequestTerminationCode) {
  delete static_cast<PendingRequest*>(*requestState);
  *requestState = nullptr;
}

void BackendSimulator::Impl::onConnection(void* cls, MHD_Connection*, void**, MHD_ConnectionNotificationCode code) {
  auto* self = static_cast<Impl*>(cls);
  {
    std::lock_guard lock(self->logMutex);
    // Any code other than STARTED counts as a close.
    ++(code == MHD_CONNECTION_NOTIFY_STARTED ? self->opened : self->closed);
  }
}

// Called several times per request: once with headers only, once per piece of body, then a last
// time with no data, which serves the request.
MHD_Result BackendSimulator::Impl::onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                             const char*, const char* uploadData, size_t* uploadSize,
                                             void** requestState) {
  auto* self = static_cast<Impl*>(cls);
  auto* pending = static_cast<PendingRequest*>(*requestState);
  if (pending == nullptr) {
    pending = new PendingRequest;
    pending->rawUri = url ? url : "";
    *requestState = pending;
  }
  if (!pending->headersSeen) {
    pending->headersSeen = true;
    return MHD_YES;
  }
  // GET requests of this backend carry JSON bodies: gather them like any upload.
  if (*uploadSize != 0) {
    pending->body.append(uploadData, *uploadSize);
    *uploadSize = 0;
    return MHD_YES;
  }
  return self->serve(connection, *pending, method ? method : "");
}

// Builds the logged SimRequest, then picks the reply; headers are kept in arrival order,
// duplicates included.
MHD_Result BackendSimulator::Impl::serve(MHD_Connection* connection, PendingRequest& pending, const char* method) {
  SimRequest request;
  request.method = method;
  request.rawPath = pending.rawUri;
  request.endpoint = endpointOf(pending.rawUri);
  request.body = pending.body;
  MHD_get_connection_values(
      connection, MHD_HEADER_KIND,
      [](void* headers, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
        static_cast<std::vector<std::pair<std::string, std::string>>*>(headers)->emplace_back(key ? key : "",
                                                                                              value ? value : "");
        return MHD_YES;
      },
      &request.headers);
  // The override is taken before the request shows in the log: a test that waits for a request
  // and then sends the next one must find the first one's override already used.
  const auto override = takeOverride(request.endpoint);
  // Likewise the releases counted before the request shows in the log: a test that waits for it and
  // then releases it must find it held already.
  unsigned long long generation = 0;
  {
    std::lock_guard lock(holdMutex);
    generation = releases;
  }
  {
    std::lock_guard lock(logMutex);
    log.push_back(request);
  }

  {
    std::lock_guard lock(holdMutex);
    // Once stop has begun, returning MHD_NO makes libmicrohttpd close the connection without a
    // reply.
    if (stopping) return MHD_NO;
  }
  if (!override) {
    const auto reply = defaultReply(request, connection);
    return respond(connection, reply.status, {}, reply.body, reply.contentType, false);
  }
  // A held request waits for a release after its own arrival, so a release sent right after the
  // test sees it in the log still frees it; if the wait ends by stop, no reply.
  if (override->held && !hold(-1, true, generation)) return MHD_NO;
  // The delay is not releasable: only stop cuts it short.
  if (override->delayMs > 0 && !hold(override->delayMs, false, generation)) return MHD_NO;
  // Waits for a release or stop, then closes without a reply in either case.
  if (override->noAnswer) {
    hold(-1, true, generation);
    return MHD_NO;
  }
  if (override->dropConnection) return MHD_NO;  // libmicrohttpd closes the socket without a reply
  // The store's status and body, but the override's reason, gzip choice and extra headers.
  if (override->passThrough) {
    const auto reply = defaultReply(request, connection);
    return respond(connection, reply.status, override->reason, reply.body, reply.contentType, override->gzip,
                   override->headers);
  }
  return respond(connection, override->status, override->reason, override->body, override->contentType, override->gzip,
                 override->headers);
}

// The exact endpoint wins over the "*" entry. times counts remaining uses: negative never runs
// out, 2 serves two requests and is erased by the second, and an entry already at 0 is erased and
// the request gets the default reply without "*" being tried.
std::optional<SimOverride> BackendSimulator::Impl::takeOverride(const std::string& endpoint) {
  std::lock_guard lock(overrideMutex);
  auto found = overrides.find(endpoint);
  if (found == overrides.end()) found = overrides.find("*");
  if (found == overrides.end()) return std::nullopt;
  // Copied before any erase, since erase invalidates found.
  SimOverride taken = found->second;
  if (found->second.times == 0) {
    overrides.erase(found);
    return std::nullopt;
  }
  if (found->second.times > 0 && --found->second.times == 0) overrides.erase(found);
  return taken;
}

// The scheme is matched without regard to case, the credential exactly; "Basic" without its space,
// or anything shorter, is refused.
bool BackendSimulator::Impl::authorized(const SimRequest& request) const {
  const std::string given = request.header("Authorization");
  if (given.size() < 6 || !equalsIgnoreCase(given.substr(0, 6), "Basic ")) return false;
  return std::find(acceptedCredentials.begin(), acceptedCredentials.end(), given.substr(6)) !=
         acceptedCredentials.end();
}

// The 404 check runs before the credential check, so an unknown endpoint answers 404 even without
// credentials.
backendsim::Reply BackendSimulator::Impl::defaultReply(const SimRequest& request, MHD_Connection* connection) {
  const std::string path = pathOf(request.rawPath);
  if (path.rfind(kPrefix, 0) != 0 || !store->knows(request.endpoint))
    return {404, "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>\n",
            "text/html; charset=utf-8"};
  // The closing report page is opened by a browser, which has no credentials to send.
  if (request.endpoint != "F10_page.php" && !authorized(request))
    return {401, "{\"status\":\"ERR\",\"error\":\"Unauthorized\"}", "application/json; charset=utf-8"};
  backendsim::Call call;
  call.endpoint = request.endpoint;
  call.query = parseQuery(request.rawPath);
  call.body = request.body;
  call.clientAddress = clientAddressOf(connection);
  return store->handle(call);
}

// True when the whole time passed; false when the simulator stops (or, if releasable, is released).
bool BackendSimulator::Impl::hold(int milliseconds, bool releasable, unsigned long long generation) {
  std::unique_lock lock(holdMutex);
  // releases != generation also counts a release that came after arrival but before the wait
  // began.
  const auto interrupted = [&] { return stopping || (releasable && releases != generation); };
  if (milliseconds < 0) {
    holdCv.wait(lock, interrupted);
    // A wait without limit ends only by stop or release, and reports false only for stop.
    return !stopping;
  }
  // wait_for returns the predicate's value, so a timeout gives true and an interruption gives
  // false; for a non-releasable hold only stop interrupts.
  return !holdCv.wait_for(lock, std::chrono::milliseconds(milliseconds), interrupted);
}

MHD_Result BackendSimulator::Impl::respond(MHD_Connection* connection, int status, const std::string& reason,
                                           std::string body, const std::string& contentType, bool gzip,
                                           const std::vector<std::pair<std::string, std::string>>& headers) {
  if (gzip) body = gzipped(body);
  // The phrase lookup is asked only for three-digit codes.
  const char* standard = status >= 100 && status <= 999 ? MHD_get_reason_phrase_for(static_cast<unsigned>(status)) : "";
  // libmicrohttpd is bypassed when the status is not three digits, when a reason differs from its
  // own phrase, or when its lookup answers "Unknown": 200 with no reason goes through it, 200 with
  // "Fine" does not.
  const bool ownStatusLine =
      status < 100 || status > 999 || (!reason.empty() && reason != standard) || std::strcmp(standard, "Unknown") == 0;
  if (!ownStatusLine) {
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType.c_str());
    if (gzip) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
    if (status == 401) MHD_add_response_header(response, MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Basic realm=\"kovent\"");
    // Test headers come after the standard ones, so a repeated name is sent twice.
    for (const auto& [name, value] : headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(status), response);
    MHD_destroy_response(response);
    return queued;
  }
  // libmicrohttpd always writes its own reason phrase, so a status line of the test's own making is
  // written straight into the TLS session and the connection is closed after it.
  const MHD_ConnectionInfo* session = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_GNUTLS_SESSION);
  const MHD_ConnectionInfo* socket = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  // Without a TLS session or socket there is no way to write the line, so the connection closes
  // with no reply.
  if (session == nullptr || socket == nullptr || session->tls_session == nullptr) return MHD_NO;
  std::string message = "HTTP/1.1 " + std::to_string(status) + " " + (reason.empty() ? standard : reason) + "\r\n";
  message += "Content-Type: " + contentType + "\r\n";
  if (gzip) message += "Content-Encoding: gzip\r\n";
  for (const auto& [name, value] : headers) message += name + ": " + value + "\r\n";
  // Content-Length and Connection: close tell the client where the body ends on a connection that
  // will not be reused.
  message += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  auto* tlsSession = static_cast<gnutls_session_t>(session->tls_session);
  // The TLS close is sent only when the whole message went out.
  if (sendAll(tlsSession, socket->connect_fd, message)) gnutls_bye(tlsSession, GNUTLS_SHUT_WR);
  // MHD_NO in every case, so libmicrohttpd closes the connection instead of writing a response of
  // its own.
  return MHD_NO;
}

// The caller must hold logMutex; an empty endpoint counts every request.
std::size_t BackendSimulator::Impl::countLogged(const std::string& endpoint) const {
  if (endpoint.empty()) return log.size();
  return static_cast<std::size_t>(
      std::count_if(log.begin(), log.end(), [&](const SimRequest& r) { return r.endpoint == endpoint; }));
}

void BackendSimulator::Impl::start() {
  // A client that hangs up while an answer is written must not end the whole test program.
  struct sigaction current {};
  // Only the default disposition is replaced, so a SIGPIPE handler the test program installed
  // stays.
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);

  store = std::make_unique<backendsim::Store>(options.databasePath, options.seed, options.phpEscapes,
                                              options.databaseNames);
  for (const auto& name : options.databaseNames) acceptedCredentials.push_back(base64("DB:" + name));

  // A caller's chain is used as given; otherwise certificates are made for certificateNames.
  if (options.serverChain) {
    tls.caCertificatePem = options.serverChain->rootCertificatePem;
    tls.serverCertificatePem = options.serverChain->chainPem;
    tls.serverKeyPem = options.serverChain->serverKeyPem;
  } else {
    tls = backendsim::makeTlsMaterial(options.certificateNames);
  }
  // Without caFile the CA goes into a fresh temporary folder that stop removes; a given caFile is
  // written but left in place.
  if (options.caFile.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "backend-sim-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("backend simulator: no temporary folder");
    tempDir = pattern;
    caPath = (tempDir / "ca.pem").string();
  } else {
    caPath = options.caFile;
  }
  {
    std::ofstream out(caPath, std::ios::binary | std::ios::trunc);
    out << tls.caCertificatePem;
    if (!out.flush()) throw std::runtime_error("backend simulator: cannot write " + caPath);
  }

  sockaddr_in address{};
  address.sin_family = AF_INET;
  // With port 0 the system picks one, which MHD_DAEMON_INFO_BIND_PORT reads back below.
  address.sin_port = htons(static_cast<std::uint16_t>(options.port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // One thread per connection, so a held or delayed request blocks only its own connection.
  unsigned int flags =
      MHD_USE_TLS | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC;
  if (options.verbose) flags |= MHD_USE_ERROR_LOG;
  daemon =
      MHD_start_daemon(flags, static_cast<std::uint16_t>(options.port), nullptr, nullptr, &Impl::onRequest, this,
                       MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address), MHD_OPTION_HTTPS_MEM_KEY,
                       tls.serverKeyPem.c_str(), MHD_OPTION_HTTPS_MEM_CERT, tls.serverCertificatePem.c_str(),
                       MHD_OPTION_URI_LOG_CALLBACK, &Impl::onUri, this, MHD_OPTION_NOTIFY_COMPLETED, &Impl::onCompleted,
                       this, MHD_OPTION_NOTIFY_CONNECTION, &Impl::onConnection, this, MHD_OPTION_CONNECTION_TIMEOUT,
                       static_cast<unsigned int>(std::max(options.idleTimeoutSeconds, 0)), MHD_OPTION_END);
  if (daemon == nullptr)
    throw std::runtime_error("backend simulator: cannot listen on 127.0.0.1:" + std::to_string(options.port));
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
  port = info ? info->port : options.port;
}

// Also runs after a failed start, so it copes with no daemon and no temporary folder.
void BackendSimulator::Impl::stop() {
  {
    std::lock_guard lock(holdMutex);
    stopping = true;
  }
  // Held threads must wake before MHD_stop_daemon, which waits for the connection threads to end.
  holdCv.notify_all();
  if (daemon != nullptr) MHD_stop_daemon(daemon);
  daemon = nullptr;
  if (!tempDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(tempDir, ignored);
  }
}

// A throwing constructor gets no destructor call, so stop cleans up the partial start here before
// rethrowing.
BackendSimulator::BackendSimulator(BackendSimOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  try {
    impl_->start();
  } catch (...) {
    impl_->stop();
    throw;
  }
}

BackendSimulator::~BackendSimulator() { impl_->stop(); }

int BackendSimulator::port() const { return impl_->port; }
std::string BackendSimulator::host() const { return "127.0.0.1:" + std::to_string(impl_->port); }
std::string BackendSimulator::baseUrl() const { return "https://" + host() + kPrefix; }
std::string BackendSimulator::caFile() const { return impl_->caPath; }

// Replaces any existing entry for that name, "*" included, with its remaining count.
void BackendSimulator::setOverride(const std::string& endpoint, SimOverride override) {
  std::lock_guard lock(impl_->overrideMutex);
  impl_->overrides[endpoint] = std::move(override);
}

void BackendSimulator::clearOverride(const std::string& endpoint) {
  std::lock_guard lock(impl_->overrideMutex);
  impl_->overrides.erase(endpoint);
}

void BackendSimulator::clearOverrides() {
  std::lock_guard lock(impl_->overrideMutex);
  impl_->overrides.clear();
}

// Frees every request that arrived before this call, held now or later; requests arriving after it
// see the new value and stay held.
void BackendSimulator::releaseHeldRequests() {
  {
    std::lock_guard lock(impl_->holdMutex);
    ++impl_->releases;
  }
  impl_->holdCv.notify_all();
}

// Returns a copy, taken under the lock.
std::vector<SimRequest> BackendSimulator::requests() const {
  std::lock_guard lock(impl_->logMutex);
  return impl_->log;
}

std::vector<SimRequest> BackendSimulator::requests(const std::string& endpoint) const {
  std::lock_guard lock(impl_->logMutex);
  std::vector<SimRequest> found;
  for (const auto& request : impl_->log)
    if (request.endpoint == endpoint) found.push_back(request);
  return found;
}

bool BackendSimulator::waitForRequests(std::size_t count, int timeoutMs) const {
  return waitForRequests(std::string(), count, timeoutMs);
}

bool BackendSimulator::waitForRequests(const std::string& endpoint, std::size_t count, int timeoutMs) const {
  // The client's calls run in the event loop of the thread that waits here (a test's UI thread):
  // the loop keeps turning while it waits, or nothing would reach the simulator.
  return plat::testing::waitUntil(
      [&] {
        std::lock_guard lock(impl_->logMutex);
        // countLogged expects logMutex held, as here.
        return impl_->countLogged(endpoint) >= count;
      },
      std::max(timeoutMs, 0));
}

int BackendSimulator::connectionsOpened() const {
  std::lock_guard lock(impl_->logMutex);
  return impl_->opened;
}

int BackendSimulator::openConnections() const {
  std::lock_guard lock(impl_->logMutex);
  return impl_->opened - impl_->closed;
}

bool BackendSimulator::waitForOpenConnections(int count, int timeoutMs) const {
  // Waits for the open count to drop to count or below.
  return plat::testing::waitUntil([&] { return openConnections() <= count; }, std::max(timeoutMs, 0));
}

bool BackendSimulator::waitForClosedConnections(int count, int timeoutMs) const {
  return plat::testing::waitUntil(
      [&] {
        std::lock_guard lock(impl_->logMutex);
        // closed counts every close since start; clearLog does not reset it.
        return impl_->closed >= count;
      },
      std::max(timeoutMs, 0));
}

// Only the request log is cleared; the connection counts stay.
void BackendSimulator::clearLog() {
  std::lock_guard lock(impl_->logMutex);
  impl_->log.clear();
}

void BackendSimulator::addUser(const SimUser& user) { impl_->store->addUser(user); }
void BackendSimulator::removeUser(const std::string& uid) { impl_->store->removeUser(uid); }
void BackendSimulator::setSiteName(const std::string& site, const std::string& siteName) {
  impl_->store->setSiteName(site, siteName);
}
void BackendSimulator::setMenu(const std::string& site, const std::vector<SimMenuPage>& pages) {
  impl_->store->setMenu(site, pages);
}
void BackendSimulator::setMenuReply(const std::string& site, const std::string& replyText) {
  impl_->store->setMenuReply(site, replyText);
}
void BackendSimulator::setInvoiceRange(const std::string& site, const std::string& letters, long long first,
                                       long long last) {
  impl_->store->setInvoiceRange(site, letters, first, last);
}
void BackendSimulator::addInvoiceRange(const std::string& site, const std::string& letters, long long first,
                                       long long last) {
  impl_->store->addInvoiceRange(site, letters, first, last);
}
void BackendSimulator::clearInvoiceRanges(const std::string& site) { impl_->store->clearInvoiceRanges(site); }
std::string BackendSimulator::nextInvoiceNumber(const std::string& site) const {
  return impl_->store->nextInvoiceNumber(site);
}
void BackendSimulator::assignOtherNumberOnNextSaves(int count) { impl_->store->assignOtherNumberOnNextSaves(count); }
void BackendSimulator::setSaveMemo(const std::string& site, const std::string& memo, const std::string& defaultMemo) {
  impl_->store->setSaveMemo(site, memo, defaultMemo);
}
void BackendSimulator::setClock(const std::string& datetime) { impl_->store->setClock(datetime); }
void BackendSimulator::setMinimumVersion(const std::string& version) { impl_->store->setMinimumVersion(version); }
void BackendSimulator::setAmountTableRows(int rows) { impl_->store->setAmountTableRows(rows); }
std::string BackendSimulator::storeInvoice(const std::string& document, const std::string& datetime, bool printed) {
  return impl_->store->storeInvoice(document, datetime, printed);
}
std::optional<SimInvoice> BackendSimulator::invoice(const std::string& invno) const {
  auto found = impl_->store->invoices(invno);
  // An empty number would list every invoice, so it gives no result; among matches the last is
  // returned.
  if (invno.empty() || found.empty()) return std::nullopt;
  return found.back();
}
std::vector<SimInvoice> BackendSimulator::invoices() const { return impl_->store->invoices({}); }
std::vector<SimPrintRecord> BackendSimulator::prints() const { return impl_->store->prints(); }
std::string BackendSimulator::savedDiscount() const { return impl_->store->savedDiscount(); }
