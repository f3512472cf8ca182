/*
 * Runs the storage's statements against PostgreSQL through libpq and listens for change
 * notifications. Each statement has its placeholders numbered, is sent with its values apart from
 * the text, and comes back as rows of optional strings; a failed one becomes a storage_error. The
 * statement connection and the feed each own a separate PGconn, so waiting for notifications does
 * not hold up queries. The open functions hand out an object only once the connection works, and
 * otherwise return null with the reason in problem.
 */
#include <libpq-fe.h>
#include <sys/select.h>

#include "server/sql.hpp"
#include "server/storage.hpp"

namespace separ::server {

// Numbers count from 1 in order of appearance, matching the order of the bound values: "a = ? AND
// b = ?" becomes "a = $1 AND b = $2".
std::string number_placeholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  for (const char c : sql) {
    if (c == '?') {
      out += '$';
      out += std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

class pg_connection final : public sql_connection {
 public:
  explicit pg_connection(PGconn* c) : conn_(c) {}
  ~pg_connection() override { PQfinish(conn_); }

  sql_dialect dialect() const override { return sql_dialect::postgresql; }

  std::vector<sql_row> query(std::string_view sql, const std::vector<sql_value>& params) override {
    reconnect_if_lost();
    const std::string text = number_placeholders(sql);
    // Holds the decimal text of integer parameters while values points into it. It gets its full
    // size up front, because growing it later could move the strings and leave those pointers
    // dangling. String parameters are borrowed from params, and a null parameter keeps its
    // nullptr, which libpq sends as SQL NULL.
    std::vector<std::string> storage(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (size_t i = 0; i < params.size(); ++i) {
      if (const auto* n = std::get_if<int64_t>(&params[i])) {
        storage[i] = std::to_string(*n);
        values[i] = storage[i].c_str();
      } else if (const auto* s = std::get_if<std::string>(&params[i])) {
        values[i] = s->c_str();
      }
    }
    PGresult* res = PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()), nullptr,
                                 values.data(), nullptr, nullptr, 0);
    // Frees the result on every way out, including the throw below, whose message is copied out of
    // the result before the guard runs.
    struct clearer {
      PGresult* r;
      ~clearer() { PQclear(r); }
    } guard{res};
    const auto status = PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw storage_error(std::string("postgresql: ") + PQresultErrorMessage(res));
    std::vector<sql_row> rows;
    const int nrows = PQntuples(res), ncols = PQnfields(res);
    rows.reserve(static_cast<size_t>(nrows));
    for (int r = 0; r < nrows; ++r) {
      // Columns start as nullopt and only non-NULL ones are filled, so callers can tell NULL from
      // an empty string.
      sql_row row(static_cast<size_t>(ncols));
      for (int c = 0; c < ncols; ++c)
        if (!PQgetisnull(res, r, c))
          row[static_cast<size_t>(c)] =
              std::string(PQgetvalue(res, r, c), static_cast<size_t>(PQgetlength(res, r, c)));
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void exec_script(std::string_view sql) override {
    reconnect_if_lost();
    const std::string text(sql);
    PGresult* res = PQexec(conn_, text.c_str());
    const auto status = PQresultStatus(res);
    // The message belongs to the result, so it is copied before PQclear.
    std::string msg = PQresultErrorMessage(res);
    PQclear(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw storage_error("postgresql: " + msg);
  }
  void begin_write() override {
    // The flag is set only after BEGIN succeeds, so a lost connection can still be replaced just
    // before the transaction starts.
    exec_script("BEGIN");
    in_transaction_ = true;
  }
  void commit() override {
    in_transaction_ = false;
    exec_script("COMMIT");
  }
  void rollback() override {
    in_transaction_ = false;
    // The result is dropped and nothing is thrown, so this can be called while another error is
    // being handled.
    PQclear(PQexec(conn_, "ROLLBACK"));
  }

 private:
  // After a database restart the connection is gone; take a new one, but never inside a
  // transaction, where the statements after the loss would run outside of it.
  void reconnect_if_lost() {
    // PQstatus reports what libpq already knows and does not probe the server, so a loss shows up
    // here only after an earlier call has run into it.
    if (!in_transaction_ && PQstatus(conn_) == CONNECTION_BAD) {
      PQreset(conn_);
      // The setting belongs to the session, so a new session needs it again.
      if (PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "SET client_min_messages TO warning"));
    }
  }

  PGconn* conn_;
  bool in_transaction_ = false;
};

class pg_feed final : public change_feed {
 public:
  explicit pg_feed(PGconn* c) : conn_(c) {}
  ~pg_feed() override { PQfinish(conn_); }

  // Returns nullopt when the connection is lost and the feed must be reopened, but an empty list
  // when the time simply ran out.
  std::optional<std::vector<int64_t>> wait(int timeout_ms) override {
    std::vector<int64_t> out;
    if (PQstatus(conn_) != CONNECTION_OK) return std::nullopt;
    const int fd = PQsocket(conn_);
    if (fd < 0) return std::nullopt;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us.
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    if (select(fd + 1, &set, nullptr, nullptr, &tv) < 0) return out;
    // PQnotifies only hands out what has already been read from the socket, so the input must be
    // consumed first.
    if (!PQconsumeInput(conn_)) return std::nullopt;
    while (PGnotify* n = PQnotifies(conn_)) {
      try {
        out.push_back(std::stoll(n->extra));
      } catch (const std::exception&) {
        // Not one of ours: ignore it.
      }
      PQfreemem(n);
    }
    return out;
  }

 private:
  PGconn* conn_;
};

}  // namespace

std::unique_ptr<change_feed> open_postgresql_feed(const std::string& conninfo, const std::string& channel,
                                                  std::string& problem) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  if (!c || PQstatus(c) != CONNECTION_OK) {
    problem = std::string("cannot connect to PostgreSQL: ") + (c ? PQerrorMessage(c) : "out of memory");
    PQfinish(c);
    return nullptr;
  }
  // Quoting keeps the channel name's case and any special characters. If it fails, the bare LISTEN
  // is a syntax error and ends in the failure branch below.
  char* quoted = PQescapeIdentifier(c, channel.c_str(), channel.size());
  PGresult* res = PQexec(c, (std::string("LISTEN ") + (quoted ? quoted : "")).c_str());
  PQfreemem(quoted);
  const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
  PQclear(res);
  if (!ok) {
    problem = "LISTEN failed";
    PQfinish(c);
    return nullptr;
  }
  return std::make_unique<pg_feed>(c);
}

std::unique_ptr<sql_connection> open_postgresql(const std::string& conninfo, std::string& problem) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  if (!c || PQstatus(c) != CONNECTION_OK) {
    // The message names host and database, never the password.
    problem = std::string("cannot connect to PostgreSQL: ") + (c ? PQerrorMessage(c) : "out of memory");
    PQfinish(c);
    return nullptr;
  }
  PQclear(PQexec(c, "SET client_min_messages TO warning"));
  return std::make_unique<pg_connection>(c);
}

}  // namespace separ::server
