#pragma once
// The little the storage needs from a SQL database: bound statements returning text columns,
// and write transactions. Statements are written once with "?" placeholders; a connection
// that numbers its parameters rewrites them. Values are always bound, never spliced in.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace separ::server {

enum class sql_dialect { sqlite, postgresql };

using sql_value = std::variant<std::nullptr_t, int64_t, std::string>;
using sql_row = std::vector<std::optional<std::string>>;

class sql_connection {
 public:
  virtual ~sql_connection() = default;
  virtual sql_dialect dialect() const = 0;
  // Throws storage_error on any fault.
  virtual std::vector<sql_row> query(std::string_view sql, const std::vector<sql_value>& params) = 0;
  void exec(std::string_view sql, const std::vector<sql_value>& params = {}) { query(sql, params); }
  // Statements separated by ";" without parameters (schema migrations).
  virtual void exec_script(std::string_view sql) = 0;
  virtual void begin_write() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
};

// The notifications of a LISTEN on `channel`, on a connection of its own.
class change_feed;
std::unique_ptr<change_feed> open_postgresql_feed(const std::string& conninfo, const std::string& channel,
                                                  std::string& problem);

std::unique_ptr<sql_connection> open_sqlite(const std::string& path, std::string& problem);
std::unique_ptr<sql_connection> open_postgresql(const std::string& conninfo, std::string& problem);

// "?" -> "$1", "$2", … (the statements of this server hold no "?" inside literals).
std::string number_placeholders(std::string_view sql);

}  // namespace separ::server
