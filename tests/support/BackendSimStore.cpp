/*
 * Simulates the point-of-sale backend for tests on top of one SQLite database. A Store opens or
 * creates the schema and can seed two sites with users, menus, invoice-number tracks and a morning
 * of invoices. It then answers HTTP-style calls through a table that maps endpoint file names to
 * member functions. handle() holds mutex_ while an endpoint runs and turns any thrown exception
 * into a 500 JSON status; the public setters also take mutex_, while the ...Unlocked helpers
 * expect the caller to hold it or to be the constructor. Invoice numbers come from per-site letter
 * tracks scanned by invoiceRangeUnlocked, and every report selects rows whose date part equals
 * today().
 */
#include "BackendSimStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <set>
#include <stdexcept>

#include "BackendSimJson.h"

namespace backendsim {
namespace {

// Compared verbatim with the token query parameter in dailyClosingPage; any other value gets the
// 403 page.
const char* const kAccessToken = "5937084";

// Owns one prepared statement: the constructor prepares it and the destructor finalizes it. bind()
// may be called again to rerun the same statement with new values, which setMenuUnlocked and
// invoiceRangeUnlocked do inside loops.
class Statement {
 public:
  // A length of -1 makes SQLite read sql up to its terminating NUL. A prepare failure throws with
  // the SQLite message and the SQL text, so a bad query reaches the client from handle() as a 500
  // reply.
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("backend simulator SQL: ") + sqlite3_errmsg(db) + " in " + sql);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  // Copying is deleted because two copies would finalize the same handle twice.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  template <typename... Args>
  Statement& bind(const Args&... args) {
    // Reset and clear come first so a statement that has already been stepped can be rebound;
    // clearing also sets any parameter not passed here to NULL.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    // SQLite parameters are numbered from 1 and the fold binds args in order. With no arguments
    // the fold is empty and index is never read, hence maybe_unused; bind() with no arguments
    // still resets the statement for another run.
    [[maybe_unused]] int index = 1;
    (bindOne(index++, args), ...);
    return *this;
  }

  // Steps once and returns true when a row is ready and false when the statement has finished. Any
  // other result code, such as a constraint failure or busy past the timeout, throws.
  bool next() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("backend simulator SQL step: ") + sqlite3_errmsg(sqlite3_db_handle(stmt_)));
  }

  // Steps until SQLITE_DONE and discards any rows; used for INSERT, UPDATE, DELETE and transaction
  // statements.
  void run() {
    while (next()) {
    }
  }

  // A NULL column comes back as an empty string, so callers that must tell NULL from '' use
  // isNull() first, as checkLogin does for F8, F10 and F11.
  std::string text(int column) const {
    const auto* data = sqlite3_column_text(stmt_, column);
    if (data == nullptr) return {};
    // The byte count is taken after sqlite3_column_text, so it matches the UTF-8 text just
    // fetched, and every byte is kept.
    return std::string(reinterpret_cast<const char*>(data),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
  }
  // A NULL column reads as 0, as sqlite3_column_int64 converts it.
  long long integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

 private:
  // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so temporaries such as memberText()
  // results or now() may be passed to bind() and run().
  void bindOne(int index, const std::string& value) {
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }
  void bindOne(int index, const char* value) { sqlite3_bind_text(stmt_, index, value, -1, SQLITE_TRANSIENT); }
  void bindOne(int index, long long value) { sqlite3_bind_int64(stmt_, index, value); }
  void bindOne(int index, int value) { sqlite3_bind_int(stmt_, index, value); }
  // Booleans are stored as 0 or 1, matching the INTEGER flag columns that are read back with
  // integer() != 0.
  void bindOne(int index, bool value) { sqlite3_bind_int(stmt_, index, value ? 1 : 0); }
  // An empty optional binds SQL NULL. This is how a user with no F10 value gets a NULL column,
  // which checkLogin then leaves out of its reply.
  void bindOne(int index, const std::optional<std::string>& value) {
    if (value)
      bindOne(index, *value);
    else
      sqlite3_bind_null(stmt_, index);
  }

  sqlite3_stmt* stmt_ = nullptr;
};

// Prepares sql, binds args and steps to completion in one call; the statement is finalized when it
// leaves scope, and errors propagate as exceptions.
template <typename... Args>
void run(sqlite3* db, const char* sql, const Args&... args) {
  Statement statement(db, sql);
  statement.bind(args...).run();
}

// Returns the parsed value only when the whole string is consumed: "250" gives 250, while "250x"
// and "" give fallback. Out-of-range text makes stoll throw out_of_range, which also yields
// fallback. Leading whitespace is skipped by stoll and still counts as consumed.
long long toInteger(const std::string& text, long long fallback = 0) {
  try {
    std::size_t used = 0;
    const long long value = std::stoll(text, &used);
    return used == text.size() ? value : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

// Groups digits in threes from the right. 1234567 has seven digits, so commas go before indexes 1
// and 4, where (7 - i) % 3 == 0, giving 1,234,567. -1500 becomes -1,500, and values under 1000 are
// unchanged.
std::string withThousands(long long value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string grouped = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// Joins the track letters with the number zero-padded to at least eight digits. ("QQ", 12345600)
// gives QQ12345600, ("QQ", 42) gives QQ00000042, and longer numbers are not cut.
std::string numbered(const std::string& letters, long long number) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%08lld", number);
  return letters + digits;
}

// "12.62.19" against "12.7": dot-separated numbers, left to right; a missing number counts 0.
bool versionBelow(const std::string& version, const std::string& minimum) {
  // Splits on every dot, so "12.62.19" gives 12, 62, 19. An empty text or empty piece, as in "" or
  // "12.", becomes 0 through toInteger's fallback, and so does a non-numeric piece.
  auto parts = [](const std::string& text) {
    std::vector<long long> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t dot = text.find('.', start);
      numbers.push_back(toInteger(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start)));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    return numbers;
  };
  const auto have = parts(version);
  const auto need = parts(minimum);
  // Compares position by position over the longer list. For "12.62.19" against "12.7" the first
  // pieces tie and 62 > 7 decides false; "12.7" against "12.7.0" ties throughout and is not below.
  for (std::size_t i = 0; i < std::max(have.size(), need.size()); ++i) {
    const long long a = i < have.size() ? have[i] : 0;
    const long long b = i < need.size() ? need[i] : 0;
    if (a != b) return a < b;
  }
  return false;
}

// Replaces &, <, > and double quotes with entities and copies every other byte, so multi-byte
// UTF-8 text passes through unchanged; single quotes are left as they are.
std::string htmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Maps columns 0 to 14 of a row selected with kInvoiceColumns, in that order, into a SimInvoice.
// Columns 15 to 20 (sn, carrier, donation, memo, default_memo, id) are not copied; callers read
// them by index from the statement, so the column list and those indexes must change together.
SimInvoice invoiceFrom(const Statement& row) {
  SimInvoice invoice;
  invoice.invno = row.text(0);
  invoice.site = row.text(1);
  invoice.uid = row.text(2);
  invoice.rnd = row.text(3);
  invoice.total = row.integer(4);
  invoice.credit = row.text(5);
  invoice.cardno = row.text(6);
  invoice.datetime = row.text(7);
  invoice.printed = row.integer(8) != 0;
  invoice.printCount = static_cast<int>(row.integer(9));
  invoice.isback = row.integer(10) != 0;
  invoice.bkDatetime = row.text(11);
  invoice.bkUid = row.text(12);
  invoice.bkSite = row.text(13);
  invoice.document = row.text(14);
  return invoice;
}

// Order matters: invoiceFrom reads positions 0 to 14, getF3 reads sn, carrier and donation at 15
// to 17, and getInvoice reads memo and default_memo at 18 and 19.
const char* const kInvoiceColumns =
    "invno, site, uid, rnd, total, credit, cardno, datetime, printed, print_count, isback, bk_datetime, bk_uid, "
    "bk_site, document, sn, carrier, donation, memo, default_memo, id";

// Wraps a JSON body in a 200 reply. Endpoint refusals also go out through here as a 200 with
// status ERR; only handle(), getInvoice and the closing page use other codes.
Reply json(std::string body) { return Reply{200, std::move(body), "application/json; charset=utf-8"}; }

}  // namespace

Store::Store(const std::string& databasePath, bool seed, bool phpEscapes, std::vector<std::string> databaseNames)
    : php_(phpEscapes), databaseNames_(std::move(databaseNames)) {
  // An empty path opens a private in-memory database, so each such Store starts empty and loses
  // everything when it is destroyed.
  const std::string path = databasePath.empty() ? ":memory:" : databasePath;
  // FULLMUTEX makes SQLite serialize use of the connection itself, in addition to mutex_, which
  // guards whole calls.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // When open fails, SQLite usually still returns a handle that must be closed; db_ is null only
    // when memory ran out, and sqlite3_close accepts null.
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("backend simulator database " + path + ": " + message);
  }
  // Waits up to 2000 ms for a lock held by another connection to the same database file before a
  // step reports busy and throws.
  sqlite3_busy_timeout(db_, 2000);
  // The schema must exist before the seed check below queries users.
  createSchema();
  // Keys are the request file names. Two of them map to differently named members: getF5_new.php
  // to getF5 and F10_page.php to dailyClosingPage. The map is filled here, and knows() and
  // handle() read it before taking mutex_.
  handlers_ = {
      {"checkLogin.php", &Store::checkLogin},     {"getMenu.php", &Store::getMenu},
      {"getInvNo.php", &Store::getInvNo},         {"saveInvoice.php", &Store::saveInvoice},
      {"setPrint.php", &Store::setPrint},         {"saveDiscount.php", &Store::saveDiscount},
      {"getInvoice.php", &Store::getInvoice},     {"reFund.php", &Store::reFund},
      {"toCredit.php", &Store::toCredit},         {"getF3.php", &Store::getF3},
      {"getF5_new.php", &Store::getF5},           {"getF6.php", &Store::getF6},
      {"F10_page.php", &Store::dailyClosingPage},
  };
  // Seeds only when the users table is empty, so reopening a file database that already has users
  // does not duplicate the seed rows. No other thread can call in yet, so the unlocked helpers run
  // without mutex_.
  if (seed) {
    Statement users(db_, "SELECT COUNT(*) FROM users");
    if (users.next() && users.integer(0) == 0) seedData();
  }
}

Store::~Store() { sqlite3_close(db_); }

// Every statement uses IF NOT EXISTS, so opening an existing database file keeps its tables and
// data. sqlite3_exec runs the script statement by statement and stops at the first error.
void Store::createSchema() {
  // invoices.invno is indexed but not unique: free passes all share one number, and lookups by
  // number elsewhere take the row with the highest id.
  const char* schema = R"sql(
    CREATE TABLE IF NOT EXISTS users(uid TEXT PRIMARY KEY, pass TEXT, site TEXT, real_name TEXT, site_name TEXT,
      f8 TEXT, f10 TEXT, f11 TEXT, default_discount TEXT, secret TEXT, refuse_without_error INTEGER DEFAULT 0);
    CREATE TABLE IF NOT EXISTS sites(site TEXT PRIMARY KEY, site_name TEXT DEFAULT '', memo TEXT DEFAULT '',
      default_memo TEXT DEFAULT 'true', menu_reply TEXT);
    CREATE TABLE IF NOT EXISTS kinds(site TEXT, page INTEGER, pos INTEGER, id TEXT, item TEXT, price TEXT,
      count TEXT, total TEXT, cat TEXT, report_column INTEGER);
    CREATE TABLE IF NOT EXISTS invoice_ranges(id INTEGER PRIMARY KEY AUTOINCREMENT, site TEXT, letters TEXT,
      next_number INTEGER, last_number INTEGER);
    CREATE TABLE IF NOT EXISTS used_elsewhere(invno TEXT PRIMARY KEY);
    CREATE TABLE IF NOT EXISTS invoices(id INTEGER PRIMARY KEY AUTOINCREMENT, invno TEXT, site TEXT, uid TEXT,
      rnd TEXT, total INTEGER, credit TEXT, cardno TEXT, sn TEXT, carrier TEXT, donation TEXT, datetime TEXT,
      memo TEXT, default_memo TEXT, printed INTEGER DEFAULT 0, print_count INTEGER DEFAULT 0,
      isback INTEGER DEFAULT 0, bk_datetime TEXT DEFAULT '', bk_uid TEXT DEFAULT '', bk_site TEXT DEFAULT '',
      document TEXT);
    CREATE INDEX IF NOT EXISTS invoices_invno ON invoices(invno);
    CREATE TABLE IF NOT EXISTS prints(id INTEGER PRIMARY KEY AUTOINCREMENT, invno TEXT, reprint TEXT,
      datetime TEXT, body TEXT);
    CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT);
  )sql";
  char* error = nullptr;
  if (sqlite3_exec(db_, schema, nullptr, nullptr, &error) != SQLITE_OK) {
    // SQLite allocates the error text, so it must be freed with sqlite3_free before the throw.
    const std::string message = error ? error : "unknown";
    sqlite3_free(error);
    throw std::runtime_error("backend simulator schema: " + message);
  }
}

// ---------------------------------------------------------------------------------------------
// Seed data: two sites, their cashiers, menus and invoice tracks, and a morning's invoices.

void Store::seedData() {
  // All seed inserts run in one transaction that is committed at the end.
  run(db_, "BEGIN");
  // INSERT OR REPLACE on the site key rewrites the whole row, which also leaves menu_reply NULL
  // for these two sites.
  run(db_, "INSERT OR REPLACE INTO sites(site, site_name, memo, default_memo) VALUES(?,?,?,?)", "71",
      "雲澗自然教育園區", "本票券限當日單次入園使用", "true");
  run(db_, "INSERT OR REPLACE INTO sites(site, site_name, memo, default_memo) VALUES(?,?,?,?)", "7C",
      "松崗自然教育園區", "", "true");

  // Fields not set here, such as siteName, keep SimUser's defaults. When siteName is empty,
  // checkLogin takes the name from the sites table instead.
  auto user = [](std::string uid, std::string pass, std::string site, std::string name, std::optional<std::string> f8,
                 std::optional<std::string> f10, std::optional<std::string> f11, std::string discount,
                 std::string secret) {
    SimUser u;
    u.uid = std::move(uid);
    u.pass = std::move(pass);
    u.site = std::move(site);
    u.realName = std::move(name);
    u.F8 = std::move(f8);
    u.F10 = std::move(f10);
    u.F11 = std::move(f11);
    u.defaultDiscount = std::move(discount);
    u.secret = std::move(secret);
    return u;
  };
  addUserUnlocked(user("1001", "1234", "71", "王美玲", "匯款發票", "游標瞬移免費票", "茶葉折扣", "85", "8888"));
  // nullopt for F10 is stored as NULL, so this user's login reply has no F10 member.
  addUserUnlocked(user("1002", "5678", "71", "陳志豪", "連印5接駁", std::nullopt, "連印5小型車", "9", "1357"));
  addUserUnlocked(user("2001", "2468", "7C", "林淑芬", "匯款發票", "日結報表", "茶葉折扣", "90", "2468"));
  addUserUnlocked(user("2002", "1111", "7C", "黃建國", "單印愛心票2人", "日結報表", "連印5特惠", "85", "0000"));
  // This user has correct credentials but refuseWithoutError set, so checkLogin answers ERR with
  // no error text for it.
  SimUser locked = user("1009", "1234", "71", "張家豪", "匯款發票", "游標瞬移免費票", "茶葉折扣", "85", "9999");
  locked.refuseWithoutError = true;
  addUserUnlocked(locked);

  // Builds a menu entry whose count and total keep SimKind's defaults. reportColumn picks the
  // getF6 cell, 2 to 9, that the kind's sold quantities are added to.
  auto kind = [](std::string id, std::string item, std::string price, std::string cat, int column) {
    SimKind k;
    k.id = std::move(id);
    k.item = std::move(item);
    k.price = std::move(price);
    k.cat = std::move(cat);
    k.reportColumn = column;
    return k;
  };
  // Each inner list is one page, numbered from 1 by getMenu in the order given; site 71 gets four
  // pages and 7C three.
  setMenuUnlocked("71", {
                            {kind("01", "全票", "150", "門票", 2), kind("02", "半票", "80", "門票", 3),
                             kind("03", "優待票", "100", "門票", 4), kind("06", "學生票", "100", "門票", 4),
                             kind("07", "特惠票", "100", "門票", 4), kind("04", "團體票", "120", "門票", 5),
                             kind("05", "敬老票", "50", "門票", 6), kind("F02", "身障免費", "0", "免費", 7),
                             kind("F03", "幼童免費", "0", "免費", 7)},
                            {kind("16", "小型車", "100", "車輛", 8), kind("17", "大客車", "300", "車輛", 8),
                             kind("18", "機車", "30", "車輛", 8), kind("28", "接駁車", "50", "接駁", 8),
                             kind("29", "接駁車半票", "25", "接駁", 8)},
                            {kind("F05", "志工免費", "0", "免費", 7), kind("F01", "免費票", "0", "免費", 7),
                             kind("F04", "愛心票(2人)", "0", "免費", 7), kind("F06", "導覽免費", "0", "免費", 7)},
                            {kind("T01", "紅玉紅茶", "500", "茶葉", 9), kind("T02", "蜜香紅茶", "450", "茶葉", 9),
                             kind("T03", "高山烏龍茶", "600", "茶葉", 9), kind("T04", "東方美人茶", "800", "茶葉", 9),
                             kind("T05", "包種茶", "400", "茶葉", 9), kind("T06", "阿薩姆紅茶", "350", "茶葉", 9),
                             kind("G01", "園區導覽手冊", "120", "商品", 9), kind("G02", "紀念明信片", "30", "商品", 9),
                             kind("G03", "保溫瓶", "450", "商品", 9), kind("G04", "遮陽帽", "250", "商品", 9),
                             kind("G05", "輕便雨衣", "80", "商品", 9), kind("G06", "環保袋", "60", "商品", 9),
                             kind("G07", "生態圖鑑", "350", "商品", 9), kind("G08", "鑰匙圈", "90", "商品", 9)},
                        });
  setMenuUnlocked("7C", {
                            {kind("01", "全票", "200", "門票", 2), kind("02", "優待票", "100", "門票", 2),
                             kind("07", "特惠票", "150", "門票", 2), kind("F01", "免費票", "0", "免費", 7),
                             kind("F04", "愛心票(2人)", "0", "免費", 7)},
                            {kind("T01", "紅烏龍", "600", "茶葉", 9), kind("T02", "蜜香紅茶", "500", "茶葉", 9),
                             kind("T03", "松崗高山茶", "800", "茶葉", 9), kind("T04", "金萱茶", "400", "茶葉", 9),
                             kind("T05", "四季春", "300", "茶葉", 9), kind("T06", "凍頂烏龍", "700", "茶葉", 9),
                             kind("T07", "日月潭紅茶", "550", "茶葉", 9), kind("T08", "碧螺春", "450", "茶葉", 9),
                             kind("T09", "鐵觀音", "650", "茶葉", 9), kind("T10", "綠茶茶包", "150", "茶葉", 9),
                             kind("T11", "紅茶茶包", "150", "茶葉", 9), kind("T12", "冷泡茶", "200", "茶葉", 9)},
                            {kind("16", "小型車", "100", "車輛", 8), kind("17", "大客車", "200", "車輛", 8),
                             kind("18", "機車", "20", "車輛", 8), kind("28", "接駁車", "40", "接駁", 8)},
                        });

  // Each site gets one track of 500 numbers, for example 12346099 - 12345600 + 1. The seeded
  // invoices below use numbers just before each track's first number, so the first number handed
  // out is still the track's first.
  addRangeUnlocked("71", "QQ", 12345600, 12346099);
  addRangeUnlocked("7C", "TV", 20250000, 20250499);

  // A morning's work at both sites, so that the reports have rows at once.
  const std::string day = today();
  // One item line of a seeded document: kind id, name, quantity and unit price.
  struct Line {
    const char* tid;
    const char* tname;
    long long count;
    long long price;
  };
  // Builds the invoice JSON a counter would send. It uses the member names that insertInvoice,
  // getInvoice, getF6 and the closing page read back.
  auto document = [this](const std::string& invno, const std::string& sn, const std::string& carrier,
                         const std::string& donation, const std::string& credit, const std::string& cardno,
                         const std::string& uid, const std::string& site, const std::string& rnd,
                         const std::vector<Line>& lines) {
    long long total = 0;
    for (const auto& line : lines) total += line.count * line.price;
    // With no SN the whole total is the price and tax is 0. With an SN the price is the total
    // divided by 1.05 in integer arithmetic, with the +52 rounding to nearest: for 600 this gives
    // (60000 + 52) / 105 = 571, so tax is 29.
    const long long price = sn.empty() ? total : (total * 100 + 52) / 105;
    JsonText out(php_);
    out.beginObject().member("InvNo", invno).member("SN", sn).member("Carrier", carrier).member("Donation", donation);
    out.member("Credit", credit).member("CardNo", cardno);
    out.key("Tax").number(total - price).key("Price").number(price).key("Total").number(total);
    out.member("UID", uid).member("Site", site).member("PopUp", false).member("RND", rnd);
    out.key("items").beginArray();
    for (const auto& line : lines) {
      out.beginObject().member("tid", line.tid).member("tname", line.tname);
      out.key("count").number(line.count).key("price").number(line.price).endObject();
    }
    out.endArray().endObject();
    return out.text();
  };
  // Stamped with today()'s date, so the report endpoints, which compare the date part against
  // today(), list these rows on the day of seeding.
  insertInvoice("QQ12345596",
                document("QQ12345596", "", "", "", "0", "0000", "1001", "71", "0417",
                         {{"01", "全票", 2, 150}, {"02", "半票", 1, 80}}),
                day + " 09:12:05", true);
  insertInvoice("QQ12345597",
                document("QQ12345597", "24536806", "", "", "1", "5566", "1001", "71", "3920", {{"01", "全票", 4, 150}}),
                day + " 09:40:31", true);
  // Free passes are stored under the literal number "free", outside the tracks. Reports count
  // their items but do not count them as invoices.
  insertInvoice("free", document("free", "", "", "", "0", "0000", "1001", "71", "7731", {{"F01", "免費票", 2, 0}}),
                day + " 09:50:00", true);
  insertInvoice("QQ12345598",
                document("QQ12345598", "", "", "", "0", "0000", "1002", "71", "1285", {{"16", "小型車", 1, 100}}),
                day + " 10:05:47", true);
  // Refunded by the second cashier fifteen minutes after the sale. This invoice therefore appears
  // as both a sale and a refund in getF5 and the closing page, and getF6 leaves it out because it
  // counts only rows that were not refunded.
  run(db_, "UPDATE invoices SET isback = 1, bk_datetime = ?, bk_uid = ?, bk_site = ? WHERE invno = ?",
      day + " 10:20:13", "1002", "71", "QQ12345598");
  // Credit 2 with a carrier and printed false, to exercise the remittance row and a failed print
  // in the reports.
  insertInvoice(
      "QQ12345599",
      document("QQ12345599", "", "/ABC9XY1", "", "2", "0000", "1001", "71", "6054", {{"04", "團體票", 20, 120}}),
      day + " 10:31:09", false);
  // Has a donation code but no carrier, so getF3 shows the donation in its carrier column.
  insertInvoice("TV20249998",
                document("TV20249998", "", "", "8585", "0", "0000", "2001", "7C", "2207",
                         {{"T01", "紅烏龍", 1, 600}, {"01", "全票", 2, 200}}),
                day + " 09:30:00", true);
  insertInvoice("TV20249999",
                document("TV20249999", "", "", "", "1", "1234", "2001", "7C", "8812", {{"01", "全票", 3, 200}}),
                day + " 11:02:40", true);
  run(db_, "COMMIT");
}

// ---------------------------------------------------------------------------------------------
// Setters.

void Store::addUserUnlocked(const SimUser& user) {
  // INSERT OR REPLACE on the uid key replaces an existing user's whole row, and the refuse flag is
  // stored as 0 or 1.
  run(db_,
      "INSERT OR REPLACE INTO users(uid, pass, site, real_name, site_name, f8, f10, f11, default_discount, secret, "
      "refuse_without_error) VALUES(?,?,?,?,?,?,?,?,?,?,?)",
      user.uid, user.pass, user.site, user.realName, user.siteName, user.F8, user.F10, user.F11, user.defaultDiscount,
      user.secret, user.refuseWithoutError);
}

// Public setters lock mutex_ and delegate to the Unlocked form. The seed code and the endpoints
// call the Unlocked form directly because they already hold the lock or run in the constructor.
void Store::addUser(const SimUser& user) {
  std::lock_guard lock(mutex_);
  addUserUnlocked(user);
}

void Store::removeUser(const std::string& uid) {
  std::lock_guard lock(mutex_);
  // Deleting an unknown uid changes nothing and is not an error.
  run(db_, "DELETE FROM users WHERE uid = ?", uid);
}

void Store::setSiteName(const std::string& site, const std::string& name) {
  std::lock_guard lock(mutex_);
  // Creates the site row with column defaults if it is missing, then updates it, so this works for
  // new and existing sites; setMenuReply and setSaveMemo follow the same pattern.
  run(db_, "INSERT OR IGNORE INTO sites(site) VALUES(?)", site);
  run(db_, "UPDATE sites SET site_name = ? WHERE site = ?", name, site);
}

void Store::setMenuUnlocked(const std::string& site, const std::vector<SimMenuPage>& pages) {
  // Replaces the site's menu. The old kinds are deleted, and menu_reply is cleared so that getMenu
  // builds its reply from these kinds again instead of sending a canned reply.
  run(db_, "DELETE FROM kinds WHERE site = ?", site);
  run(db_, "INSERT OR IGNORE INTO sites(site) VALUES(?)", site);
  run(db_, "UPDATE sites SET menu_reply = NULL WHERE site = ?", site);
  Statement insert(db_,
                   "INSERT INTO kinds(site, page, pos, id, item, price, count, total, cat, report_column) "
                   "VALUES(?,?,?,?,?,?,?,?,?,?)");
  // page and pos are the zero-based vector indexes, which getMenu orders by and shows as page + 1.
  // A page with no entries stores no rows, so getMenu skips its number.
  for (std::size_t page = 0; page < pages.size(); ++page)
    for (std::size_t pos = 0; pos < pages[page].size(); ++pos) {
      const auto& k = pages[page][pos];
      // The one prepared insert is rebound for each entry; bind() resets it after the previous
      // run.
      insert
          .bind(site, static_cast<int>(page), static_cast<int>(pos), k.id, k.item, k.price, k.count, k.total, k.cat,
                k.reportColumn)
          .run();
    }
}

void Store::setMenu(const std::string& site, const std::vector<SimMenuPage>& pages) {
  std::lock_guard lock(mutex_);
  setMenuUnlocked(site, pages);
}

// getMenu returns this text unchanged as the whole reply body until setMenu replaces the site's
// kinds.
void Store::setMenuReply(const std::string& site, const std::string& replyText) {
  std::lock_guard lock(mutex_);
  run(db_, "INSERT OR IGNORE INTO sites(site) VALUES(?)", site);
  run(db_, "UPDATE sites SET menu_reply = ? WHERE site = ?", replyText, site);
}

// Appends a track in which first and last are both inclusive. Tracks are used in id order, so an
// added track is drawn from only after earlier ones run out.
void Store::addRangeUnlocked(const std::string& site, const std::string& letters, long long first, long long last) {
  run(db_, "INSERT INTO invoice_ranges(site, letters, next_number, last_number) VALUES(?,?,?,?)", site, letters, first,
      last);
}

// Replaces all of the site's tracks with this one.
void Store::setInvoiceRange(const std::string& site, const std::string& letters, long long first, long long last) {
  std::lock_guard lock(mutex_);
  run(db_, "DELETE FROM invoice_ranges WHERE site = ?", site);
  addRangeUnlocked(site, letters, first, last);
}

void Store::addInvoiceRange(const std::string& site, const std::string& letters, long long first, long long last) {
  std::lock_guard lock(mutex_);
  addRangeUnlocked(site, letters, first, last);
}

// With no tracks left, getInvNo answers ERR. saveInvoice can still store a client's unused number,
// but it cannot assign one.
void Store::clearInvoiceRanges(const std::string& site) {
  std::lock_guard lock(mutex_);
  run(db_, "DELETE FROM invoice_ranges WHERE site = ?", site);
}

// Same lookup as getInvNo: it returns the first free number without reserving it, so two calls
// with no invoice stored in between return the same number.
std::string Store::nextInvoiceNumber(const std::string& site) {
  std::lock_guard lock(mutex_);
  return invoiceRangeUnlocked(site);
}

// Each following saveInvoice with a non-empty number other than "free" uses up one of count. The
// client's number is recorded in used_elsewhere and a different one is assigned.
void Store::assignOtherNumberOnNextSaves(int count) {
  std::lock_guard lock(mutex_);
  assignOther_ = count;
}

// insertInvoice copies these values into each invoice as it is stored, so later changes do not
// alter invoices already stored.
void Store::setSaveMemo(const std::string& site, const std::string& memo, const std::string& defaultMemo) {
  std::lock_guard lock(mutex_);
  run(db_, "INSERT OR IGNORE INTO sites(site) VALUES(?)", site);
  run(db_, "UPDATE sites SET memo = ?, default_memo = ? WHERE site = ?", memo, defaultMemo, site);
}

void Store::setAmountTableRows(int rows) {
  std::lock_guard lock(mutex_);
  // Never below 3, because getF6 always writes the three payment rows; each row beyond 3 adds an
  // all-zero filler row.
  amountTableRows_ = std::max(3, rows);
}

void Store::setClock(const std::string& datetime) {
  std::lock_guard lock(mutex_);
  // A non-empty value replaces the system clock in now(), and an empty one restores it. Reports
  // cut the date and the time out of this text by character position.
  clock_ = datetime;
}

void Store::setMinimumVersion(const std::string& version) {
  std::lock_guard lock(mutex_);
  // An empty version turns off the checkLogin version check.
  minimumVersion_ = version;
}

// Stores a document directly, without saveInvoice's duplicate check. An empty InvNo takes the next
// free number of the document's Site, which is empty if no track has one left, and an empty
// datetime means now(). Returns the number stored.
std::string Store::storeInvoice(const std::string& documentText, const std::string& datetime, bool printed) {
  std::lock_guard lock(mutex_);
  const auto document = parseJson(documentText);
  std::string invno = memberText(document, "InvNo");
  if (invno.empty()) invno = takeNumber(memberText(document, "Site"), {});
  return insertInvoice(invno, documentText, datetime.empty() ? now() : datetime, printed);
}

// An empty invno lists every invoice. Otherwise all rows with that number are returned, oldest
// first, so free passes or repeated numbers stored through storeInvoice come back together.
std::vector<SimInvoice> Store::invoices(const std::string& invno) {
  std::lock_guard lock(mutex_);
  const std::string sql = std::string("SELECT ") + kInvoiceColumns + " FROM invoices" +
                          (invno.empty() ? "" : " WHERE invno = ?") + " ORDER BY id";
  Statement select(db_, sql.c_str());
  if (invno.empty())
    select.bind();
  else
    select.bind(invno);
  std::vector<SimInvoice> found;
  while (select.next()) found.push_back(invoiceFrom(select));
  return found;
}

// Returns every setPrint call in call order, including calls that then answered ERR.
std::vector<SimPrintRecord> Store::prints() {
  std::lock_guard lock(mutex_);
  Statement select(db_, "SELECT invno, reprint, datetime, body FROM prints ORDER BY id");
  std::vector<SimPrintRecord> found;
  while (select.next()) found.push_back({select.text(0), select.text(1), select.text(2), select.text(3)});
  return found;
}

std::string Store::savedDiscount() {
  std::lock_guard lock(mutex_);
  Statement select(db_, "SELECT value FROM settings WHERE key = 'default_discount'");
  // Empty until saveDiscount has stored a value.
  return select.next() ? select.text(0) : std::string();
}

// ---------------------------------------------------------------------------------------------
// Helpers.

std::string Store::now() const {
  // The fixed clock wins when set; otherwise the result is local time as YYYY-MM-DD HH:MM:SS. Its
  // first ten characters are the date the reports match, and characters 11 to 15 are the HH:MM
  // that getF3 shows.
  if (!clock_.empty()) return clock_;
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's tm rather than shared static storage.
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string Store::siteName(const std::string& site) {
  Statement select(db_, "SELECT site_name FROM sites WHERE site = ?");
  select.bind(site);
  // Empty when the site has no row or no name.
  return select.next() ? select.text(0) : std::string();
}

// Builds {"status": ..., "error": ...}, leaving error out entirely when it is empty; checkLogin
// uses this to refuse the flagged user without a message.
std::string Store::status(const std::string& statusText, const std::string& error) const {
  JsonText out(php_);
  out.beginObject().member("status", statusText);
  if (!error.empty()) out.member("error", error);
  return out.endObject().text();
}

// The first number of the site's tracks that no invoice holds and no other counter took.
std::string Store::invoiceRangeUnlocked(const std::string& site) {
  // Only tracks that are not exhausted are read, oldest first. They are collected into open before
  // the loop, so the UPDATE below runs only after this select has finished.
  Statement ranges(db_,
                   "SELECT id, letters, next_number, last_number FROM invoice_ranges "
                   "WHERE site = ? AND next_number <= last_number ORDER BY id");
  ranges.bind(site);
  struct Range {
    long long id;
    std::string letters;
    long long next, last;
  };
  std::vector<Range> open;
  while (ranges.next()) open.push_back({ranges.integer(0), ranges.text(1), ranges.integer(2), ranges.integer(3)});
  // ?1 appears twice, so one bound number is looked up both among stored invoices and among
  // numbers marked as taken elsewhere.
  Statement used(db_,
                 "SELECT (SELECT COUNT(*) FROM invoices WHERE invno = ?1) + "
                 "(SELECT COUNT(*) FROM used_elsewhere WHERE invno = ?1)");
  // Scans from next_number and stops at the first number with no match. next_number is set to that
  // number, not past it, so the number is not reserved and is handed out again until an invoice
  // holds it. Example: next 12345600, with QQ12345600 stored and QQ12345601 marked elsewhere,
  // gives QQ12345602 and next_number 12345602.
  for (const auto& range : open) {
    long long number = range.next;
    for (; number <= range.last; ++number) {
      used.bind(numbered(range.letters, number));
      if (used.next() && used.integer(0) == 0) break;
    }
    // When every number is taken, number ends at last + 1. The query then drops the track next
    // time, and the loop moves on to the next track.
    run(db_, "UPDATE invoice_ranges SET next_number = ? WHERE id = ?", number, range.id);
    if (number <= range.last) return numbered(range.letters, number);
  }
  // Empty when no track of the site has a free number, including a site with no tracks.
  return {};
}

// Marks skip as used first, so the scan cannot return it even though no invoice holds it; OR
// IGNORE keeps a repeated skip from failing on the primary key.
std::string Store::takeNumber(const std::string& site, const std::string& skip) {
  if (!skip.empty()) run(db_, "INSERT OR IGNORE INTO used_elsewhere(invno) VALUES(?)", skip);
  return invoiceRangeUnlocked(site);
}

// Makes no duplicate check; callers decide the number, and the number passed in is returned as is.
std::string Store::insertInvoice(const std::string& invno, const std::string& documentText, const std::string& datetime,
                                 bool printed) {
  const auto document = parseJson(documentText);
  const std::string site = memberText(document, "Site");
  // Used when the site has no row: an empty memo and "true".
  std::string memo, defaultMemo = "true";
  {
    Statement select(db_, "SELECT memo, default_memo FROM sites WHERE site = ?");
    select.bind(site);
    if (select.next()) {
      memo = select.text(0);
      defaultMemo = select.text(1);
    }
  }
  // The site's current memo values are copied into the row. Total goes through toInteger, so
  // non-numeric text stores 0, and a printed insert starts with print_count 1. The full document
  // text is kept for getInvoice, getF6 and the closing page.
  run(db_,
      "INSERT INTO invoices(invno, site, uid, rnd, total, credit, cardno, sn, carrier, donation, datetime, memo, "
      "default_memo, printed, print_count, document) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
      invno, site, memberText(document, "UID"), memberText(document, "RND"),
      toInteger(memberText(document, "Total"), 0), memberText(document, "Credit"), memberText(document, "CardNo"),
      memberText(document, "SN"), memberText(document, "Carrier"), memberText(document, "Donation"), datetime, memo,
      defaultMemo, printed, printed ? 1 : 0, documentText);
  return invno;
}

// ---------------------------------------------------------------------------------------------
// Endpoints.

bool Store::knows(const std::string& endpoint) const { return handlers_.count(endpoint) != 0; }

Reply Store::handle(const Call& call) {
  // Unknown endpoints get 404 before the lock is taken; knows() offers the same test without
  // making a call.
  const auto found = handlers_.find(call.endpoint);
  if (found == handlers_.end()) return Reply{404, status("ERR", "查無此功能"), "application/json; charset=utf-8"};
  // The lock is held for the whole endpoint, so endpoints use only the Unlocked helpers, and reads
  // such as last_insert_rowid in saveInvoice see no inserts from other calls.
  std::lock_guard lock(mutex_);
  try {
    return (this->*found->second)(call);
  } catch (const std::exception& error) {
    return Reply{500, status("ERR", error.what()), "application/json; charset=utf-8"};
  }
}

Reply Store::checkLogin(const Call& call) {
  const auto body = parseJson(call.body);
  if (body.HasParseError() || !body.IsObject()) return json(status("ERR", "登入資料格式錯誤"));
  const std::string uid = memberText(body, "myUID");
  const std::string pass = memberText(body, "myPASS");
  // The version check runs before the credentials are looked up, so an outdated client is refused
  // even with a wrong password. An empty myVersion parses to 0 and is below any non-zero minimum.
  if (!minimumVersion_.empty() && versionBelow(memberText(body, "myVersion"), minimumVersion_))
    return json(status("ERR", "程式版本過舊，請更新至 " + minimumVersion_ + " 以上版本"));

  // The LEFT JOIN keeps users whose site has no sites row; s.site_name then reads as an empty
  // string.
  Statement select(db_,
                   "SELECT u.pass, u.site, u.real_name, u.site_name, s.site_name, u.f8, u.f10, u.f11, "
                   "u.default_discount, u.secret, u.refuse_without_error FROM users u "
                   "LEFT JOIN sites s ON s.site = u.site WHERE u.uid = ?");
  select.bind(uid);
  // An unknown uid and a wrong password get the same error.
  if (!select.next() || select.text(0) != pass) return json(status("ERR", "帳號或密碼錯誤"));
  // Valid credentials with the refuse flag set get ERR with no error member.
  if (select.integer(10) != 0) return json(status("ERR"));

  JsonText out(php_);
  out.beginObject().member("status", "OK").member("uid", uid).member("realName", select.text(2));
  // The user's own site_name wins; when it is empty, the name from the sites table is used.
  out.member("site", select.text(1)).member("siteName", select.text(3).empty() ? select.text(4) : select.text(3));
  out.member("myip", call.clientAddress);
  // F8, F10 and F11 are sent only when not NULL, so a NULL value and an empty value reach the
  // client differently.
  if (!select.isNull(5)) out.member("F8", select.text(5));
  if (!select.isNull(6)) out.member("F10", select.text(6));
  if (!select.isNull(7)) out.member("F11", select.text(7));
  out.member("default_discount", select.text(8)).member("secret", select.text(9));
  return json(out.endObject().text());
}

Reply Store::getMenu(const Call& call) {
  // A missing mySite becomes an empty string, which normally matches no site and yields [].
  const std::string site = call.query.count("mySite") ? call.query.at("mySite") : std::string();
  {
    // A canned reply set by setMenuReply is sent as is, and the kinds are not read.
    Statement reply(db_, "SELECT menu_reply FROM sites WHERE site = ? AND menu_reply IS NOT NULL");
    reply.bind(site);
    if (reply.next()) return json(reply.text(0));
  }
  Statement select(db_, "SELECT page, id, item, price, count, total, cat FROM kinds WHERE site = ? ORDER BY page, pos");
  select.bind(site);
  JsonText out(php_);
  out.beginArray();
  // Rows arrive sorted by page, so a change of page closes the previous page object and opens the
  // next. page starts at -1 so that the first row always opens one. The reply is
  // [{"page":"1","data":[...]},...], with the page number as a string.
  long long page = -1;
  while (select.next()) {
    if (select.integer(0) != page) {
      if (page >= 0) out.endArray().endObject();
      page = select.integer(0);
      out.beginObject().member("page", std::to_string(page + 1)).key("data").beginArray();
    }
    out.beginObject().member("id", select.text(1)).member("item", select.text(2)).member("price", select.text(3));
    out.member("count", select.text(4)).member("total", select.text(5)).member("cat", select.text(6)).endObject();
  }
  // Closes the last page if any row was read; with no rows the reply is [].
  if (page >= 0) out.endArray().endObject();
  return json(out.endArray().text());
}

Reply Store::getInvNo(const Call& call) {
  const std::string site = call.query.count("site") ? call.query.at("site") : std::string();
  // Peeks at the next free number without reserving it. Two counters that ask before either saves
  // get the same number, and saveInvoice then gives the second one a fresh number.
  const std::string number = invoiceRangeUnlocked(site);
  JsonText out(php_);
  out.beginObject();
  if (number.empty())
    out.member("status", "ERR").member("InvNo", "").member("error", "本站台未分配當期發票字軌(或已用完)");
  else
    out.member("status", "OK").member("InvNo", number);
  return json(out.endObject().text());
}

Reply Store::saveInvoice(const Call& call) {
  const auto document = parseJson(call.body);
  if (document.HasParseError() || !document.IsObject()) return json(status("ERR", "發票資料格式錯誤"));
  const std::string site = memberText(document, "Site");
  std::string invno = memberText(document, "InvNo");
  // Free passes skip numbering entirely, and any number of them may be stored.
  if (invno != "free") {
    // An empty number counts as taken, so a fresh one is assigned; a number already stored also
    // counts as taken.
    bool taken = invno.empty();
    if (!taken) {
      Statement used(db_, "SELECT COUNT(*) FROM invoices WHERE invno = ?");
      used.bind(invno);
      taken = used.next() && used.integer(0) > 0;
    }
    std::string skip;
    // While the assign-other counter is positive, a client-chosen number is replaced anyway and
    // recorded in used_elsewhere. Example: with the counter at 1, a client sends QQ12345600 while
    // QQ12345601 is free, so QQ12345601 is stored and the counter drops to 0.
    if (assignOther_ > 0 && !invno.empty()) {
      --assignOther_;
      skip = invno;
      taken = true;
    }
    // A number that is neither taken nor forced is stored exactly as sent, even one outside every
    // track.
    if (taken) invno = takeNumber(site, skip);
    if (invno.empty()) return json(status("ERR", "本站台發票號碼已用完，無法開立發票"));
  }
  // One timestamp is used for both the row and the reply.
  const std::string datetime = now();
  insertInvoice(invno, call.body, datetime, false);
  // Reads back the memo values insertInvoice copied from the site; last_insert_rowid is the row
  // just inserted because the lock keeps other calls out.
  Statement memo(db_, "SELECT memo, default_memo FROM invoices WHERE id = last_insert_rowid()");
  memo.bind();
  memo.next();
  JsonText out(php_);
  // invno in the reply is the number actually stored, which may differ from the one sent.
  out.beginObject().member("status", "OK").member("datetime", datetime).member("memo", memo.text(0));
  out.member("default_memo", memo.text(1)).member("invno", invno);
  return json(out.endObject().text());
}

Reply Store::setPrint(const Call& call) {
  const std::string invno = call.query.count("invno") ? call.query.at("invno") : std::string();
  const std::string reprint = call.query.count("reprint") ? call.query.at("reprint") : std::string();
  // Every call is logged first, including calls that go on to fail.
  run(db_, "INSERT INTO prints(invno, reprint, datetime, body) VALUES(?,?,?,?)", invno, reprint, now(), call.body);
  if (invno == "free") {
    // A free pass has no number: the document sent along tells which one was printed.
    const auto document = parseJson(call.body);
    if (document.HasParseError() || !document.IsObject()) return json(status("ERR", "免費票資料錯誤"));
    // Picks the latest free row with the same RND, site and cashier and marks it printed. When no
    // such row exists, the document is stored as a printed free pass dated by its own datetime
    // member or by now().
    Statement select(db_,
                     "SELECT id FROM invoices WHERE invno = 'free' AND rnd = ? AND site = ? AND uid = ? "
                     "ORDER BY id DESC LIMIT 1");
    select.bind(memberText(document, "RND"), memberText(document, "Site"), memberText(document, "UID"));
    if (select.next()) {
      run(db_, "UPDATE invoices SET printed = 1, print_count = print_count + 1 WHERE id = ?", select.integer(0));
    } else {
      const std::string datetime = memberText(document, "datetime");
      insertInvoice("free", call.body, datetime.empty() ? now() : datetime, true);
    }
    return json(status("OK"));
  }
  // For numbered invoices only the latest row with that number is updated, and each call, reprints
  // included, adds one to print_count.
  Statement select(db_, "SELECT id FROM invoices WHERE invno = ? ORDER BY id DESC LIMIT 1");
  select.bind(invno);
  // An empty invno is refused even if a row with an empty number exists.
  if (invno.empty() || !select.next()) return json(status("ERR", "查無此發票號碼，列印記錄失敗"));
  run(db_, "UPDATE invoices SET printed = 1, print_count = print_count + 1 WHERE id = ?", select.integer(0));
  return json(status("OK"));
}

Reply Store::saveDiscount(const Call& call) {
  const auto body = parseJson(call.body);
  if (body.HasParseError() || !body.IsObject()) return json(status("ERR", "折扣資料格式錯誤"));
  // One settings row holds the value and is replaced by each save; savedDiscount reads it back.
  run(db_, "INSERT OR REPLACE INTO settings(key, value) VALUES('default_discount', ?)",
      memberText(body, "default_discount"));
  return json(status("OK"));
}

Reply Store::getInvoice(const Call& call) {
  const auto body = parseJson(call.body);
  // The body is not checked for parse errors; an empty invno ends in the 404 below.
  const std::string invno = memberText(body, "invno");
  const std::string rnd = memberText(body, "rnd");
  const std::string sql =
      std::string("SELECT ") + kInvoiceColumns + " FROM invoices WHERE invno = ? ORDER BY id DESC LIMIT 1";
  Statement select(db_, sql.c_str());
  select.bind(invno);
  // Free passes cannot be fetched by number. The latest row with the number is used, so a number
  // stored more than once shows its newest state.
  if (invno.empty() || invno == "free" || !select.next())
    return Reply{404, status("ERR", "查無此發票"), "application/json; charset=utf-8"};
  const SimInvoice invoice = invoiceFrom(select);
  const auto document = parseJson(invoice.document);

  // Members come back as the backend keeps them: its own columns for number and payment, the
  // counter's values for the rest, then what the backend added.
  JsonText out(php_);
  out.beginObject().member("InvNo", invoice.invno);
  // Copies a member from the stored document as its original JSON value. A missing member is
  // written as an empty string when always is set and left out otherwise.
  auto copy = [&](const char* name, bool always) {
    if (document.IsObject() && document.HasMember(name))
      out.key(name).value(document[name]);
    else if (always)
      out.member(name, "");
  };
  copy("SN", true);
  copy("Carrier", true);
  copy("Donation", true);
  // Credit and CardNo come from the columns, so a toCredit change shows here even though the
  // stored document keeps the old values.
  out.member("Credit", invoice.credit).member("CardNo", invoice.cardno);
  copy("Tax", false);
  copy("Price", false);
  copy("Total", true);
  out.member("UID", invoice.uid).member("Site", invoice.site).member("RND", invoice.rnd);
  // Items are copied as stored; a document without them, or one that failed to parse, yields an
  // empty array.
  if (document.IsObject() && document.HasMember("items"))
    out.key("items").value(document["items"]);
  else
    out.key("items").beginArray().endArray();
  // Positions 18 and 19 of kInvoiceColumns are memo and default_memo, which invoiceFrom does not
  // copy.
  out.member("datetime", invoice.datetime).member("memo", select.text(18)).member("default_memo", select.text(19));
  out.member("printed", invoice.printed).member("isback", invoice.isback);
  out.member("bk_datetime", invoice.bkDatetime).member("bk_UID", invoice.bkUid).member("bk_Site", invoice.bkSite);
  // back_rnd echoes the rnd sent in the request body.
  out.member("back_rnd", rnd);
  return json(out.endObject().text());
}

Reply Store::reFund(const Call& call) {
  const auto body = parseJson(call.body);
  if (body.HasParseError() || !body.IsObject()) return json(status("ERR", "退票資料格式錯誤"));
  const std::string invno = memberText(body, "invno");
  Statement select(db_, "SELECT id, total, isback FROM invoices WHERE invno = ? ORDER BY id DESC LIMIT 1");
  select.bind(invno);
  // The latest row with the number is the one refunded; free passes and unknown numbers are
  // refused alike.
  if (invno.empty() || invno == "free" || !select.next()) return json(status("ERR", "查無此發票號碼"));
  if (select.integer(2) != 0) return json(status("ERR", "本發票已作廢，不可重複退票"));
  const std::string total = memberText(body, "total");
  // total is optional. When it is sent it must equal the stored total, and non-numeric text
  // becomes -1, so it never matches a non-negative total.
  if (!total.empty() && toInteger(total, -1) != select.integer(1)) return json(status("ERR", "退票金額與發票金額不符"));
  // bk_uid and bk_site record who made the refund, which may differ from the seller; getF5 and the
  // closing page attribute refunds by these columns.
  run(db_, "UPDATE invoices SET isback = 1, bk_datetime = ?, bk_uid = ?, bk_site = ? WHERE id = ?", now(),
      memberText(body, "uid"), memberText(body, "site"), select.integer(0));
  return json(status("OK"));
}

Reply Store::toCredit(const Call& call) {
  const auto body = parseJson(call.body);
  if (body.HasParseError() || !body.IsObject()) return json(status("ERR", "改刷卡資料格式錯誤"));
  const std::string invno = memberText(body, "invno");
  const std::string cardno = memberText(body, "cardno");
  Statement select(db_, "SELECT id, credit, isback FROM invoices WHERE invno = ? ORDER BY id DESC LIMIT 1");
  select.bind(invno);
  if (invno.empty() || invno == "free" || !select.next()) return json(status("ERR", "查無此發票號碼"));
  if (select.integer(2) != 0) return json(status("ERR", "本發票已作廢，無法改刷卡"));
  // Credit "1" is the card case in the reports, so both cash ("0") and remittance ("2") invoices
  // may be switched.
  if (select.text(1) == "1") return json(status("ERR", "本發票已是刷卡發票"));
  // Accepts exactly four ASCII digits. This is checked after the invoice checks, so a bad card
  // number on an unknown invoice reports the invoice error.
  if (cardno.size() != 4 || !std::all_of(cardno.begin(), cardno.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return json(status("ERR", "卡號後4碼格式錯誤"));
  // Only the columns change; the stored document keeps its original Credit and CardNo.
  run(db_, "UPDATE invoices SET credit = '1', cardno = ? WHERE id = ?", cardno, select.integer(0));
  return json(status("OK"));
}

Reply Store::getF3(const Call& call) {
  const std::string site = call.query.count("site") ? call.query.at("site") : std::string();
  const std::string uid = call.query.count("uid") ? call.query.at("uid") : std::string();
  JsonText out(php_);
  out.beginArray();
  // Gives [] when both filters are empty. Otherwise an empty filter is ignored by the ?2 = '' and
  // ?3 = '' tests, so one filter alone narrows the list.
  if (!site.empty() || !uid.empty()) {
    // Free passes are left out, while refunded invoices stay in and are marked in the remark.
    const std::string sql = std::string("SELECT ") + kInvoiceColumns +
                            " FROM invoices WHERE invno <> 'free' AND substr(datetime, 1, 10) = ?1"
                            " AND (?2 = '' OR site = ?2) AND (?3 = '' OR uid = ?3) ORDER BY datetime, id";
    Statement select(db_, sql.c_str());
    select.bind(today(), site, uid);
    while (select.next()) {
      const SimInvoice invoice = invoiceFrom(select);
      // The carrier column falls back to the donation code when there is no carrier.
      const std::string carrier = select.text(16).empty() ? select.text(17) : select.text(16);
      std::string remark;
      // Card invoices show the card label with the last four digits, remittances show their label
      // and cash shows nothing. A refund appends the refunded label, after a space when something
      // precedes it.
      if (invoice.credit == "1")
        remark = "刷卡:" + invoice.cardno;
      else if (invoice.credit == "2")
        remark = "匯款";
      if (invoice.isback) remark += remark.empty() ? "已退票" : " 已退票";
      // Eight strings per row: HH:MM from characters 11 to 15 of datetime (the whole text when
      // shorter than 16), the number, SN, carrier, total, the cashier when no uid was asked for or
      // the site when it was, the print result and the remark.
      out.beginArray().string(invoice.datetime.size() >= 16 ? invoice.datetime.substr(11, 5) : invoice.datetime);
      out.string(invoice.invno).string(select.text(15)).string(carrier).string(std::to_string(invoice.total));
      out.string(uid.empty() ? invoice.uid : invoice.site).string(invoice.printed ? "成功" : "失敗").string(remark);
      out.endArray();
    }
  }
  return json(out.endArray().text());
}

Reply Store::getF5(const Call& call) {
  const std::string site = call.query.count("site") ? call.query.at("site") : std::string();
  const std::string uid = call.query.count("uid") ? call.query.at("uid") : std::string();
  struct Row {
    std::string invno, sn;
    long long total;
  };
  // Four lists in reply order: cash sales, other sales, cash refunds and other refunds. Only
  // credit "0" counts as cash here.
  std::array<std::vector<Row>, 4> lists;
  if (!site.empty() || !uid.empty()) {
    // Sales are all of today's invoices by datetime, refunded ones included. Refunds are matched
    // separately by bk_datetime, bk_site and bk_uid, so an invoice sold and refunded today appears
    // in both.
    Statement sales(db_,
                    "SELECT invno, sn, total, credit FROM invoices WHERE invno <> 'free' "
                    "AND substr(datetime, 1, 10) = ?1 AND (?2 = '' OR site = ?2) AND (?3 = '' OR uid = ?3) "
                    "ORDER BY datetime, id");
    sales.bind(today(), site, uid);
    while (sales.next())
      lists[sales.text(3) == "0" ? 0 : 1].push_back({sales.text(0), sales.text(1), sales.integer(2)});
    Statement refunds(db_,
                      "SELECT invno, sn, total, credit FROM invoices WHERE invno <> 'free' AND isback = 1 "
                      "AND substr(bk_datetime, 1, 10) = ?1 AND (?2 = '' OR bk_site = ?2) AND (?3 = '' OR bk_uid = ?3) "
                      "ORDER BY bk_datetime, id");
    refunds.bind(today(), site, uid);
    while (refunds.next())
      lists[refunds.text(3) == "0" ? 2 : 3].push_back({refunds.text(0), refunds.text(1), -refunds.integer(2)});
  }
  JsonText out(php_);
  out.beginArray();
  for (const auto& list : lists) {
    out.beginArray();
    for (const auto& row : list)
      out.beginObject()
          .member("invno", row.invno)
          .member("sn", row.sn)
          .member("total", std::to_string(row.total))
          .endObject();
    out.endArray();
  }
  return json(out.endArray().text());
}

Reply Store::getF6(const Call& call) {
  const std::string seller = call.query.count("seller") ? call.query.at("seller") : std::string();
  const std::string site = call.query.count("site") ? call.query.at("site") : std::string();
  // Maps (site, kind id) to its report column, so the same id at two sites can land in different
  // columns; if a site lists one id twice, the last row read wins.
  std::map<std::pair<std::string, std::string>, int> columnOf;
  {
    Statement kinds(db_, "SELECT site, id, report_column FROM kinds");
    while (kinds.next()) columnOf[{kinds.text(0), kinds.text(1)}] = static_cast<int>(kinds.integer(2));
  }
  // Rows: cash, card, remittance; cells 2..9 are counts, 10 the invoices, 11 the amount.
  std::array<std::array<long long, 12>, 3> sums{};
  // Nothing is summed unless seller or site is given, and an empty one is not a filter. Only
  // invoices that were not refunded count, free passes included. For site 71 on the seed day, the
  // cash row gets column 2 = 2, column 3 = 1, column 7 = 2, one invoice and 380, while the card
  // row gets column 2 = 4, one invoice and 600.
  if (!seller.empty() || !site.empty()) {
    Statement select(db_,
                     "SELECT invno, site, total, credit, document FROM invoices WHERE isback = 0 "
                     "AND substr(datetime, 1, 10) = ?1 AND (?2 = '' OR site = ?2) AND (?3 = '' OR uid = ?3)");
    select.bind(today(), site, seller);
    while (select.next()) {
      const std::string credit = select.text(3);
      // Credit "1" goes to the card row, "2" to the remittance row and any other value to cash.
      auto& row = sums[credit == "1" ? 1 : credit == "2" ? 2 : 0];
      const auto document = parseJson(select.text(4));
      if (document.IsObject() && document.HasMember("items") && document["items"].IsArray())
        for (const auto& item : document["items"].GetArray()) {
          // Item ids are looked up under the invoice's own site; unknown ids, or columns outside 2
          // to 9, add nothing.
          const auto column = columnOf.find({select.text(1), memberText(item, "tid")});
          if (column != columnOf.end() && column->second >= 2 && column->second <= 9)
            row[static_cast<std::size_t>(column->second)] += toInteger(memberText(item, "count"), 0);
        }
      // Free passes add their item counts but do not raise the invoice count; their stored total
      // still adds to the amount.
      if (select.text(0) != "free") row[10] += 1;
      row[11] += select.integer(2);
    }
  }
  JsonText out(php_);
  out.beginArray();
  // Writes one table row as an array of twelve strings.
  auto textRow = [&out](const std::array<std::string, 12>& cells) {
    out.beginArray();
    for (const auto& cell : cells) out.string(cell);
    out.endArray();
  };
  // The last column's one label sits in the second line, which the counter raises to the middle.
  textRow({"付", "款", "門票人數", "", "", "", "", "", "車輛", "商品", "發票", ""});
  textRow({"方", "式", "全票", "半票", "優待", "團體", "敬老", "免費", "台數", "件數", "張數", "銷售金額"});
  // The row labels are split over the first two cells, like the labels in the two header rows.
  const std::array<std::pair<const char*, const char*>, 3> labels{{{"現", "金"}, {"刷", "卡"}, {"匯", "款"}}};
  std::array<long long, 12> total{};
  // Each payment row is formatted with thousands separators and added into total, which therefore
  // covers only these three rows.
  for (std::size_t r = 0; r < sums.size(); ++r) {
    std::array<std::string, 12> cells{labels[r].first, labels[r].second};
    for (std::size_t c = 2; c < 12; ++c) {
      cells[c] = withThousands(sums[r][c]);
      total[c] += sums[r][c];
    }
    textRow(cells);
  }
  // Adds filler rows of zeros until amountTableRows_ body rows exist. With 5 there are two, and
  // the reply holds 2 header rows, 5 body rows and the total row.
  for (int r = 3; r < amountTableRows_; ++r) {
    std::array<std::string, 12> cells{"其", "他"};
    for (std::size_t c = 2; c < 12; ++c) cells[c] = "0";
    textRow(cells);
  }
  std::array<std::string, 12> cells{"合", "計"};
  for (std::size_t c = 2; c < 12; ++c) cells[c] = withThousands(total[c]);
  textRow(cells);
  return json(out.endArray().text());
}

Reply Store::dailyClosingPage(const Call& call) {
  // Missing query parameters read as empty strings.
  auto query = [&call](const char* name) { return call.query.count(name) ? call.query.at(name) : std::string(); };
  const std::string uid = query("uid");
  const std::string site = query("site");
  // The same head opens both the refusal page and the report.
  const std::string head =
      "<!DOCTYPE html>\n<html lang=\"zh-Hant\"><head><meta charset=\"utf-8\"><title>日結報表</title>"
      "<style>body{font-family:sans-serif;background:#fff8dc;margin:16px}table{border-collapse:collapse}"
      "th,td{border:1px solid #808080;padding:4px 10px}th{background:#4682b4;color:#f0ffff}"
      "td.n{text-align:right}</style></head><body>\n";
  // Both the token and a db name listed in databaseNames_ are required; with no names configured,
  // every request gets the 403 page.
  if (query("token") != kAccessToken ||
      std::find(databaseNames_.begin(), databaseNames_.end(), query("db")) == databaseNames_.end())
    return Reply{403, head + "<h1>存取被拒</h1><p>連結已失效，請重新登入後再開啟日結報表。</p></body></html>\n",
                 "text/html; charset=utf-8"};

  // An unknown uid leaves the name empty; the report is still produced.
  std::string name;
  {
    Statement user(db_, "SELECT real_name FROM users WHERE uid = ?");
    user.bind(uid);
    if (user.next()) name = user.text(0);
  }
  const std::string day = today();
  struct Sum {
    long long count = 0, amount = 0;
  };
  std::array<Sum, 3> sales;
  Sum refunds;
  long long freeCount = 0;
  std::string first, last;
  // Only this cashier's invoices at this site today are read, refunded ones included, since
  // refunds are reported on their own row below.
  Statement select(db_,
                   "SELECT invno, total, credit, isback, document FROM invoices WHERE substr(datetime, 1, 10) = ? "
                   "AND site = ? AND uid = ? ORDER BY datetime, id");
  select.bind(day, site, uid);
  while (select.next()) {
    const std::string invno = select.text(0);
    // Free passes add their item quantities to the free count and are otherwise skipped.
    if (invno == "free") {
      const auto document = parseJson(select.text(4));
      if (document.IsObject() && document.HasMember("items") && document["items"].IsArray())
        for (const auto& item : document["items"].GetArray()) freeCount += toInteger(memberText(item, "count"), 0);
      continue;
    }
    // First and last numbers are found by plain string comparison, which orders numbers within one
    // track because numbered() pads them to equal width.
    if (first.empty() || invno < first) first = invno;
    if (last.empty() || invno > last) last = invno;
    const std::string credit = select.text(2);
    // Credit "1" is card, "2" is remittance and anything else is cash, as in getF6.
    auto& sum = sales[credit == "1" ? 1 : credit == "2" ? 2 : 0];
    sum.count += 1;
    sum.amount += select.integer(1);
  }
  // Refunds count for whoever made them today, by bk_site and bk_uid, wherever the invoice was
  // sold; COALESCE gives 0 instead of NULL when there are none.
  Statement back(db_,
                 "SELECT COUNT(*), COALESCE(SUM(total), 0) FROM invoices WHERE isback = 1 "
                 "AND substr(bk_datetime, 1, 10) = ? AND bk_site = ? AND bk_uid = ?");
  back.bind(day, site, uid);
  if (back.next()) refunds = {back.integer(0), back.integer(1)};

  std::string page = head;
  // The site name, uid, user name and site come from stored data or the query and are escaped
  // before they enter the HTML; day comes from today().
  page += "<h1>" + htmlEscaped(siteName(site)) + " 日結報表</h1>\n";
  page += "<p>日期：" + day + "　售票員：" + htmlEscaped(uid) + " " + htmlEscaped(name) + "　站台：" +
          htmlEscaped(site) + "</p>\n<table>\n<tr><th>項目</th><th>張數</th><th>金額</th></tr>\n";
  const char* labels[] = {"現金", "刷卡", "匯款"};
  long long count = 0, amount = 0;
  for (std::size_t i = 0; i < sales.size(); ++i) {
    page += std::string("<tr><td>") + labels[i] + "</td><td class=\"n\">" + std::to_string(sales[i].count) +
            "</td><td class=\"n\">" + withThousands(sales[i].amount) + "</td></tr>\n";
    count += sales[i].count;
    amount += sales[i].amount;
  }
  // Refunds are shown as a negative amount.
  page += "<tr><td>退票</td><td class=\"n\">" + std::to_string(refunds.count) + "</td><td class=\"n\">" +
          withThousands(-refunds.amount) + "</td></tr>\n";
  // The grand total counts sales only, while its amount subtracts refunds. For cashier 1002 at
  // site 71 on the seed day, one cash sale of 100 and its refund give a count of 1 and an amount
  // of 0.
  page += "<tr><th>合計</th><th>" + std::to_string(count) + "</th><th>" + withThousands(amount - refunds.amount) +
          "</th></tr>\n</table>\n";
  page += "<p>免費入園人數：" + std::to_string(freeCount) + "</p>\n";
  // When no numbered invoice was sold today, the range line shows the no-data label.
  page += "<p>發票起訖號碼：" + (first.empty() ? std::string("無") : first + " ~ " + last) + "</p>\n</body></html>\n";
  return Reply{200, page, "text/html; charset=utf-8"};
}

}  // namespace backendsim
