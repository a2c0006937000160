/*
 * Store answers one endpoint call at a time: handle takes a Call built from an HTTP request and
 * returns a Reply, and the simulator uses knows to decide whether an endpoint gets a 404 instead.
 * The private endpoint methods all share the Handler signature, and handlers_ maps string names to
 * such member-function pointers. The public setters and readers let a test shape and inspect the
 * same state those endpoint methods work on, so test setup and live requests see one data set held
 * through db_.
 */
#pragma once

// The simulated backend's data and the default behaviour of its endpoints, without any HTTP:
// a call goes in, a status, body and content type come out. One lock guards the SQLite connection.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "BackendSimulator.h"

struct sqlite3;

namespace backendsim {

// The request as the store sees it: the simulator fills it only after the path prefix, the
// endpoint name and the credentials have passed its checks.
struct Call {
  std::string endpoint;                      // file name, such as "getMenu.php"
  std::map<std::string, std::string> query;  // decoded; the first of a repeated name
  std::string body;
  std::string clientAddress;
};

// The simulator's own 404 and 401 replies set all three fields; a handler that sets only the body
// gets 200 and JSON.
struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json; charset=utf-8";
};

class Store {
 public:
  Store(const std::string& databasePath, bool seed, bool phpEscapes, std::vector<std::string> databaseNames);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  bool knows(const std::string& endpoint) const;
  Reply handle(const Call& call);

  void addUser(const SimUser& user);
  void removeUser(const std::string& uid);
  void setSiteName(const std::string& site, const std::string& siteName);
  void setMenu(const std::string& site, const std::vector<SimMenuPage>& pages);
  void setMenuReply(const std::string& site, const std::string& replyText);
  void setInvoiceRange(const std::string& site, const std::string& letters, long long first, long long last);
  void addInvoiceRange(const std::string& site, const std::string& letters, long long first, long long last);
  void clearInvoiceRanges(const std::string& site);
  std::string nextInvoiceNumber(const std::string& site);
  void assignOtherNumberOnNextSaves(int count);
  void setSaveMemo(const std::string& site, const std::string& memo, const std::string& defaultMemo);
  void setClock(const std::string& datetime);
  void setMinimumVersion(const std::string& version);
  void setAmountTableRows(int rows);
  std::string storeInvoice(const std::string& document, const std::string& datetime, bool printed);
  // BackendSimulator::invoice keeps only the last entry this returns for a number.
  std::vector<SimInvoice> invoices(const std::string& invno);  // "" for all
  std::vector<SimPrintRecord> prints();
  std::string savedDiscount();

 private:
  using Handler = Reply (Store::*)(const Call&);

  Reply checkLogin(const Call& call);
  Reply getMenu(const Call& call);
  Reply getInvNo(const Call& call);
  Reply saveInvoice(const Call& call);
  Reply setPrint(const Call& call);
  Reply saveDiscount(const Call& call);
  Reply getInvoice(const Call& call);
  Reply reFund(const Call& call);
  Reply toCredit(const Call& call);
  Reply getF3(const Call& call);
  Reply getF5(const Call& call);
  Reply getF6(const Call& call);
  Reply dailyClosingPage(const Call& call);

  void createSchema();
  void seedData();
  std::string now() const;
  // If now() is shorter than ten characters the whole string comes back, since substr from
  // position 0 does not throw.
  std::string today() const { return now().substr(0, 10); }
  std::string siteName(const std::string& site);
  std::string takeNumber(const std::string& site, const std::string& skip);
  void markNumberUsed(const std::string& invno);
  std::string insertInvoice(const std::string& invno, const std::string& documentText, const std::string& datetime,
                            bool printed);
  std::string status(const std::string& status, const std::string& error = {}) const;
  std::string invoiceRangeUnlocked(const std::string& site);
  void addRangeUnlocked(const std::string& site, const std::string& letters, long long first, long long last);
  void setMenuUnlocked(const std::string& site, const std::vector<SimMenuPage>& pages);
  void addUserUnlocked(const SimUser& user);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  bool php_;
  std::vector<std::string> databaseNames_;
  std::map<std::string, Handler> handlers_;
  std::string clock_;
  std::string minimumVersion_;
  int assignOther_ = 0;
  int amountTableRows_ = 3;
};

}  // namespace backendsim
