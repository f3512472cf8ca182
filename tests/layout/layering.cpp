/*
 * Walks the source folders below a root, maps each #include to a module of a Markdown table and
 * records a finding where a fixed rule or the table forbids the step. check_layers reads the table
 * first and then hands it to check_file for one sorted source after another. They all append to
 * one vector, so the order of the calls is the order of the report. An include passes through
 * parse_include, project_path and module_of before it is judged, and describe turns the findings
 * into text.
 */
#include "tests/layout/layering.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace separ::layout {
namespace {

namespace fs = std::filesystem;

// The folders whose sources are held to the layers; tests/ is not among them, so test code and
// the planted faults of the fixture stay out of the real check.
constexpr std::array<std::string_view, 5> checked_tops = {"engine", "game", "server", "protocol", "tools"};
constexpr std::array<std::string_view, 7> source_extensions = {".cpp", ".hpp", ".h", ".cc", ".cxx", ".inl", ".ipp"};

// A module's private headers by name: only files of the same module may include them.
constexpr std::string_view private_suffix = "_internal.hpp";

// The libraries the game reaches only through the engine, by the start of the header's name:
// SDL.h, SDL2/SDL.h and SDL_mixer.h alike; glm is mathematics, not GL, and stays allowed.
constexpr std::array<std::string_view, 11> engine_only_headers = {
    "SDL", "GL/", "GLES", "EGL/", "epoxy/", "curl/", "sqlite3", "libpq", "httplib.h", "Detour", "Recast"};

// The rule becomes the finding's rule as it stands; why is appended to a text that already names
// the two sides.
struct verdict {
  std::string rule;
  std::string why;
};

// Both maps hold the same keys, since read_table fills them together; a lookup by at() with a
// module taken from allowed relies on that. row_line gives a finding about a row its line.
struct table {
  std::map<std::string, std::set<std::string>, std::less<>> allowed;
  std::map<std::string, int, std::less<>> row_line;
};

struct include_line {
  bool quoted = false;
  std::string name;
};

// The character after the module's name must be a slash, so "game/data/store.hpp" lies within
// "game/data" but "game/database/x.hpp" does not. A path equal to the module counts as within it.
bool within(std::string_view path, std::string_view module) {
  return path.size() >= module.size() && path.compare(0, module.size(), module) == 0 &&
         (path.size() == module.size() || path[module.size()] == '/');
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The cast to unsigned char is needed because isspace is undefined for negative values, which
// bytes of UTF-8 text can be where char is signed.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A table cell's name without its code quotes.
std::string unquote(std::string_view s) {
  s = trim(s);
  // The size test keeps a single backtick from being taken as both opening and closing quote.
  if (s.size() >= 2 && s.front() == '`' && s.back() == '`') s = trim(s.substr(1, s.size() - 2));
  return std::string(s);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The cells of a "| a | b |" row; empty when the line is not a table row.
std::vector<std::string> cells(std::string_view line) {
  line = trim(line);
  // A row needs a bar at both ends. A line of one "|" is refused by the size test, while "||" is a
  // row with one empty cell, so an empty result means "not a row".
  if (line.size() < 2 || line.front() != '|' || line.back() != '|') return {};
  line = line.substr(1, line.size() - 2);
  std::vector<std::string> out;
  for (size_t at = 0;;) {
    const size_t bar = line.find('|', at);
    // Empty cells are kept: "| x | |" loses its outer bars, is cut at the inner one and gives "x"
    // and "".
    out.emplace_back(trim(line.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at)));
    if (bar == std::string_view::npos) return out;
    at = bar + 1;
  }
}

// The fixed rules, which no row of the table can lift; the first that matches is returned. A
// module is not exempt from itself here, as protocol -> protocol would be refused, so check_file
// lets equal modules pass before it asks.
std::optional<verdict> forbidden_arrow(std::string_view from, std::string_view to) {
  if (within(from, "engine") && !within(to, "engine"))
    return verdict{"engine-only", "the engine knows no game, protocol, server or tool"};
  if (from == "protocol" && to != "game/data")
    return verdict{"protocol-only", "the protocol stands on the standard library, nlohmann/json and game/data alone"};
  if ((within(from, "game/battle") && within(to, "game/menu")) || (within(from, "game/menu") && within(to, "game/battle")))
    return verdict{"battle-menu", "the battle and the menu meet only through the profile and the scene builders"};
  if (within(from, "game/battle") && within(to, "engine/net"))
    return verdict{"battle-network", "the battle reaches the network only through game/online"};
  if (within(from, "game/data") && within(to, "game/online"))
    return verdict{"data-online", "the data sits below the online client"};
  return std::nullopt;
}

std::optional<verdict> forbidden_header(std::string_view from, std::string_view header) {
  if (within(from, "game")) {
    for (std::string_view h : engine_only_headers)
      if (starts_with(header, h)) return verdict{"external-header", "the game reaches this library only through the engine"};
  }
  // A standard header such as <vector> has neither a dot nor a slash, which is how it is told
  // apart. <stdlib.h> and <sys/types.h> are therefore refused to the protocol, and nlohmann/ is
  // the one exception.
  if (from == "protocol" && header.find_first_of("./") != std::string_view::npos && !starts_with(header, "nlohmann/"))
    return verdict{"protocol-only", "the protocol stands on the standard library, nlohmann/json and game/data alone"};
  return std::nullopt;
}

// Works on one line without preprocessing, so includes in either branch of an #if count. "#
// include <a>" is accepted, while a line that starts with "//" or includes through a macro gives
// nothing.
std::optional<include_line> parse_include(std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() != '#') return std::nullopt;
  line = trim(line.substr(1));
  if (!starts_with(line, "include")) return std::nullopt;
  line = trim(line.substr(7));
  if (line.empty() || (line.front() != '"' && line.front() != '<')) return std::nullopt;
  const char close = line.front() == '"' ? '"' : '>';
  const size_t end = line.find(close, 1);
  if (end == std::string_view::npos) return std::nullopt;
  // For "a.hpp" in quotes the closing quote is at index 6, so the name is the 5 characters from
  // index 1.
  return include_line{close == '"', std::string(line.substr(1, end - 1))};
}

// Numbers lines from 1 and drops a trailing carriage return, so CRLF files read like LF ones. The
// view passed to the callback points into a buffer that the next line overwrites. A file that
// cannot be opened gives no lines and no error.
void read_lines(const fs::path& file, const auto& each) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    each(n, std::string_view(line));
  }
}

// Faults go to out and reading carries on, so the caller gets whatever rows were usable, or an
// empty table when the document is missing.
table read_table(const fs::path& doc, const std::string& doc_name, std::vector<finding>& out) {
  table t;
  if (!fs::is_regular_file(doc)) {
    out.push_back({doc_name, 0, "table", "cannot be read"});
    return t;
  }
  // The header moves the state to separator, the line after it is skipped unread, and rows then
  // run until the first line that is no table row.
  enum class state { before, separator, rows, after } at = state::before;
  read_lines(doc, [&](int n, std::string_view line) {
    const auto row = cells(line);
    if (row.size() == 2 && lower(unquote(row[0])) == "module" && lower(unquote(row[1])) == "may include") {
      // The second table is reported but its rows are still read and join the first table's.
      if (at != state::before) out.push_back({doc_name, n, "table", "a second allowed-arrows table: write it once"});
      at = state::separator;
      return;
    }
    if (at == state::separator) {
      at = state::rows;
      return;
    }
    if (at != state::rows) return;
    if (row.empty()) {
      at = state::after;
      return;
    }
    const std::string module = unquote(row[0]);
    if (row.size() != 2 || module.empty() || module.find(' ') != std::string::npos) {
      out.push_back({doc_name, n, "table", "a row is `module` | `a`, `b`, ..."});
      return;
    }
    // The first row of a module wins; a repeat is reported and its cell ignored.
    if (!t.row_line.emplace(module, n).second) {
      out.push_back({doc_name, n, "table", module + " has a second row"});
      return;
    }
    // The entry is made even when the cell lists nothing, because a module without dependencies
    // must still be found by module_of.
    auto& deps = t.allowed[module];
    std::string_view rest = row[1];
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      // For "`a`, `b`" the first round takes a and leaves " `b`", whose space unquote trims.
      // Without a further comma, substr up to npos takes the remainder. A dash stands for an empty
      // list.
      const std::string dep = unquote(rest.substr(0, comma));
      if (!dep.empty() && dep != "-" && dep != "—") deps.insert(dep);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  });
  if (at == state::before) out.push_back({doc_name, 0, "table", "holds no `| module | may include |` table"});
  // Runs after the whole document is read, since a row may name a module whose own row stands
  // further down.
  for (const auto& [from, deps] : t.allowed) {
    for (const std::string& to : deps) {
      const int n = t.row_line.at(from);
      if (!t.allowed.contains(to)) out.push_back({doc_name, n, "table", from + " may include " + to + ", which has no row"});
      if (auto v = forbidden_arrow(from, to))
        out.push_back({doc_name, n, "table", "allows " + from + " -> " + to + ", which the layers forbid: " + v->why});
    }
  }
  return t;
}

// The longest module of the table that is the path or one of its folders.
std::optional<std::string> module_of(const table& t, std::string_view path) {
  // With rows for game/battle and game/battle/hud, game/battle/hud/view.cpp belongs to the second.
  // Two modules of equal length cannot both contain one path, so there are no ties.
  std::optional<std::string> best;
  for (const auto& [m, deps] : t.allowed)
    if (within(path, m) && (!best || m.size() > best->size())) best = m;
  return best;
}

bool is_source(const fs::path& p) {
  const std::string ext = p.extension().string();
  return std::find(source_extensions.begin(), source_extensions.end(), ext) != source_extensions.end();
}

// Where an include lands relative to the root, as the compiler looks: a quoted name next to the
// including file first, then from the root; nothing when it names no folder of ours.
std::optional<std::string> project_path(const fs::path& root, const std::string& file, const include_line& inc) {
  // Normalising turns "game/x/../data/a.hpp" into "game/data/a.hpp", so the module is that of the
  // real folder and not of the spelling.
  fs::path p = fs::path(inc.name).lexically_normal();
  if (inc.quoted && fs::exists(root / fs::path(file).parent_path() / inc.name))
    p = (fs::path(file).parent_path() / inc.name).lexically_normal();
  // An empty path has no first element to dereference, hence the check.
  const std::string top = p.begin() == p.end() ? std::string() : p.begin()->string();
  // tests counts as ours although its sources are not walked, so an include of it is held to the
  // table instead of passing as an outside library.
  const bool ours = top == "tests" || std::find(checked_tops.begin(), checked_tops.end(), top) != checked_tops.end();
  if (!ours) return std::nullopt;
  return p.generic_string();
}

void check_file(const fs::path& root, const table& t, const std::string& file, std::vector<finding>& out) {
  const auto from = module_of(t, file);
  if (!from) {
    // Without a module there is nothing to judge the includes by, so the file gets this one
    // finding and is not read.
    out.push_back({file, 0, "no-module", "in no module of the table"});
    return;
  }
  read_lines(root / file, [&](int n, std::string_view line) {
    const auto inc = parse_include(line);
    if (!inc) return;
    const std::string shown = (inc->quoted ? '"' + inc->name + '"' : '<' + inc->name + '>');
    const auto target = project_path(root, file, *inc);
    if (!target) {
      if (auto v = forbidden_header(*from, inc->name)) out.push_back({file, n, v->rule, *from + " includes " + shown + ": " + v->why});
      return;
    }
    const auto to = module_of(t, *target);
    if (!to) {
      out.push_back({file, n, "no-module", *from + " includes " + shown + ", which is in no module of the table"});
      return;
    }
    if (*to == *from) return;
    const std::string arrow = *from + " includes " + shown + " (" + *to + ")";
    // An include yields at most one finding: a fixed rule comes before a private header, and that
    // before a missing table entry.
    if (auto v = forbidden_arrow(*from, *to)) {
      out.push_back({file, n, v->rule, arrow + ": " + v->why});
    } else if (target->ends_with(private_suffix)) {
      out.push_back({file, n, "private-header", arrow + ": a header private to " + *to});
    } else if (!t.allowed.at(*from).contains(*to)) {
      out.push_back({file, n, "not-in-table", arrow + ": the table does not allow " + *from + " -> " + *to});
    }
  });
}

}  // namespace

std::vector<finding> check_layers(const fs::path& root, const fs::path& table_doc) {
  std::vector<finding> out;
  // If the table is unreadable, t is empty and each source is then reported as being in no module.
  const table t = read_table(table_doc, table_doc.lexically_proximate(root).generic_string(), out);
  std::vector<std::string> files;
  for (std::string_view top : checked_tops) {
    const fs::path dir = root / top;
    // A missing top folder is no fault, so a small tree may hold just some of them.
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file() && is_source(e.path())) files.push_back(e.path().lexically_relative(root).generic_string());
  }
  // Directory iteration has no specified order; sorting makes the report the same on every run.
  std::sort(files.begin(), files.end());
  for (const std::string& f : files) check_file(root, t, f, out);
  return out;
}

std::string describe(const std::vector<finding>& findings) {
  std::string out;
  for (const finding& f : findings) {
    out += f.file;
    if (f.line > 0) out += ":" + std::to_string(f.line);
    out += ": [" + f.rule + "] " + f.text + "\n";
  }
  return out;
}

}  // namespace separ::layout
