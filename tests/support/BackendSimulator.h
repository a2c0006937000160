#pragma once

// A stand-in for the counter's backend: HTTPS on 127.0.0.1 only, every endpoint under /kovent/rest/,
// data kept in SQLite, per-test overrides and a log of every request as it arrived.
// All members are safe to call from any thread.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BackendSimCertificates.h"

struct BackendSimOptions {
  int port = 0;              // 0: a free port chosen when listening starts
  std::string databasePath;  // empty: SQLite in memory; a file keeps its data between runs
  bool seed = true;          // users, menus, invoice ranges and a few invoices of today (skipped
                             // when a database file already holds users)
  std::string caFile;        // where the CA certificate (PEM) goes; empty: a fresh temporary folder
  std::vector<std::string> databaseNames{"movrel", "vuq"};  // accepted basic-auth passwords of user "DB"
  bool phpEscapes = true;      // replies escape non-ASCII as \uXXXX and "/" as "\/", as PHP does
  bool verbose = false;        // libmicrohttpd's own error messages go to stderr
  int idleTimeoutSeconds = 0;  // 0: kept-alive connections stay open; otherwise closed after this idle time
  std::string certificateNames = "IP:127.0.0.1,DNS:localhost";  // the names the server's certificate holds
  // A chain of the test's own making served instead, its root written as the CA file.
  std::optional<backendsim::ServerChain> serverChain;
};

// What to answer instead of the default behaviour of an endpoint.
struct SimOverride {
  int status = 200;
  std::string reason;  // empty: the standard reason phrase of the status
  std::string body;
  std::string contentType = "application/json; charset=utf-8";
  int delayMs = 0;              // wait before answering; other requests go on meanwhile
  bool noAnswer = false;        // accept the request, never answer (until releaseHeldRequests or stop)
  bool held = false;            // answer as otherwise, but only once releaseHeldRequests lets it go
  bool dropConnection = false;  // close the connection without any reply
  bool gzip = false;            // send the body gzip-encoded
  bool passThrough = false;     // answer with the default behaviour (after delay, with gzip)
  int times = -1;               // -1: every request; otherwise the number of requests it applies to
  // Further reply headers, as a page's server sends them (Location, Set-Cookie, Cache-Control).
  std::vector<std::pair<std::string, std::string>> headers;
};

// A page of the test's own making, as a web server sends it.
inline SimOverride simPage(std::string html) {
  SimOverride o;
  o.body = std::move(html);
  o.contentType = "text/html; charset=utf-8";
  return o;
}
// A redirect to another address.
inline SimOverride simRedirect(int status, const std::string& location) {
  SimOverride o;
  o.status = status;
  o.contentType = "text/html; charset=utf-8";
  o.headers = {{"Location", location}};
  return o;
}

// Short forms for the tables of test cases.
inline SimOverride simAnswer(int status, std::string body, std::string reason = {}) {
  SimOverride o;
  o.status = status;
  o.body = std::move(body);
  o.reason = std::move(reason);
  return o;
}
inline SimOverride simDropped() {
  SimOverride o;
  o.dropConnection = true;
  return o;
}
// The default answer, after a delay.
inline SimOverride simDelayed(int delayMs) {
  SimOverride o;
  o.passThrough = true;
  o.delayMs = delayMs;
  return o;
}
inline SimOverride simSilent() {
  SimOverride o;
  o.noAnswer = true;
  return o;
}

struct SimRequest {
  std::string method;
  std::string rawPath;   // path and query exactly as received
  std::string endpoint;  // file name, such as "checkLogin.php"
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received

  std::string header(const std::string& nameCaseInsensitive) const;  // first match, "" when absent
  std::string query(const std::string& name) const;                  // decoded value, "" when absent
};

struct SimUser {
  std::string uid;
  std::string pass;
  std::string site;
  std::string realName;
  std::string siteName;                     // empty: the site's own name
  std::optional<std::string> F8, F10, F11;  // absent: the member is left out of the reply
  std::string defaultDiscount;
  std::string secret;
  bool refuseWithoutError = false;  // the login is refused with a reply that carries no `error`
};

struct SimKind {
  std::string id;
  std::string item;
  std::string price;
  std::string cat;
  std::string count = "0";
  std::string total = "0";
  int reportColumn = -1;  // column of the sales amount table that counts it (2..9), -1 none
};
using SimMenuPage = std::vector<SimKind>;

struct SimInvoice {
  std::string invno;
  std::string site;
  std::string uid;
  std::string rnd;
  long long total = 0;
  std::string credit;
  std::string cardno;
  std::string datetime;
  bool printed = false;
  int printCount = 0;
  bool isback = false;
  std::string bkDatetime, bkUid, bkSite;
  std::string document;  // the JSON text as the counter sent it
};

struct SimPrintRecord {
  std::string invno;
  std::string reprint;  // the query value as sent
  std::string datetime;
  std::string body;
};

class BackendSimulator {
 public:
  explicit BackendSimulator(BackendSimOptions options = {});
  ~BackendSimulator();
  BackendSimulator(const BackendSimulator&) = delete;
  BackendSimulator& operator=(const BackendSimulator&) = delete;

  int port() const;
  std::string host() const;     // "127.0.0.1:PORT"
  std::string baseUrl() const;  // "https://127.0.0.1:PORT/kovent/rest/"
  std::string caFile() const;

  // Overrides are looked up by endpoint file name; "*" applies to every endpoint without one of its own.
  void setOverride(const std::string& endpoint, SimOverride override);
  void clearOverride(const std::string& endpoint);
  void clearOverrides();
  // Connections held by noAnswer are closed without a reply, requests held by `held` answered: every
  // one already in the log.
  void releaseHeldRequests();

  std::vector<SimRequest> requests() const;
  std::vector<SimRequest> requests(const std::string& endpoint) const;
  bool waitForRequests(std::size_t count, int timeoutMs) const;  // total logged, since the last clearLog
  bool waitForRequests(const std::string& endpoint, std::size_t count, int timeoutMs) const;
  void clearLog();
  // Connections accepted and closed so far (closed by either side).
  int connectionsOpened() const;
  bool waitForClosedConnections(int count, int timeoutMs) const;
  // Connections accepted and not closed yet; waits until at most count are left.
  int openConnections() const;
  bool waitForOpenConnections(int count, int timeoutMs) const;

  // Data.
  void addUser(const SimUser& user);  // replaces a user of the same uid
  void removeUser(const std::string& uid);
  void setSiteName(const std::string& site, const std::string& siteName);
  void setMenu(const std::string& site, const std::vector<SimMenuPage>& pages);
  void setMenuReply(const std::string& site, const std::string& replyText);  // served as it stands
  void setInvoiceRange(const std::string& site, const std::string& letters, long long first, long long last);
  void addInvoiceRange(const std::string& site, const std::string& letters, long long first, long long last);
  void clearInvoiceRanges(const std::string& site);              // the site runs out of numbers
  std::string nextInvoiceNumber(const std::string& site) const;  // "" when none is left
  void assignOtherNumberOnNextSaves(int count = 1);              // the number sent counts as taken elsewhere
  void setSaveMemo(const std::string& site, const std::string& memo, const std::string& defaultMemo);
  void setClock(const std::string& datetime);          // "yyyy-mm-dd hh:nn:ss"; "" for the local time
  void setMinimumVersion(const std::string& version);  // older client versions are refused; "" none
  // The sales amount table lists this many payment rows between its two header rows and its total:
  // the cash, card and remittance rows first, then rows of other payments with nothing sold (a
  // table taller than a screen). Fewer than three: the usual three.
  void setAmountTableRows(int rows);

  // Stores an invoice document as a save would (numbered as it says); returns its number.
  std::string storeInvoice(const std::string& document, const std::string& datetime = {}, bool printed = true);
  std::optional<SimInvoice> invoice(const std::string& invno) const;
  std::vector<SimInvoice> invoices() const;
  std::vector<SimPrintRecord> prints() const;
  std::string savedDiscount() const;  // the last default discount received, "" before any

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
