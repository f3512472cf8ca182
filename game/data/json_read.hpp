#pragma once
// Reading JSON documents onto records by member name. An absent member keeps the record's
// default; a member of another type is an error of the document, reported with its path, and
// never an exception that escapes. Null reads as "no text" or "empty list" only where the
// caller says the member may be null.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

struct field_error {
  std::string field;    // path inside the document, e.g. "[3].list_normal_ai[1]"
  std::string problem;  // what is wrong, in plain words
};

// A mapped document, or the first error that kept it from mapping.
template <class T>
struct parse_result {
  std::optional<T> value;
  std::string error;  // "FIELD: problem" when value is empty
  explicit operator bool() const { return value.has_value(); }
};

template <class T>
parse_result<T> make_result(T&& value, const std::vector<field_error>& errors) {
  parse_result<T> r;
  if (errors.empty())
    r.value = std::move(value);
  else
    r.error = errors.front().field + ": " + errors.front().problem;
  return r;
}

// Parses a whole document and maps it with `read(doc, errors)`.
template <class T, class F>
parse_result<T> parse_document(std::string_view text, F&& read);

struct vec3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const vec3&) const = default;
};

// True when the text is exactly one JSON value with nothing but white space around it.
bool ValidateJSON(std::string_view text);

namespace json_read {

// Parses text, or records the parse error under `field` and returns nothing.
std::optional<nlohmann::json> parse(std::string_view text, std::vector<field_error>& errors,
                                    std::string_view field = "");

// Joins a parent path and a member name or index.
std::string member_path(std::string_view parent, std::string_view name);
std::string index_path(std::string_view parent, size_t index);

class object_reader {
public:
  object_reader(const nlohmann::json& obj, std::string path, std::vector<field_error>& errors);

  bool ok() const { return is_object_; }
  // The member, or nullptr when absent (or when the value is not an object at all).
  const nlohmann::json* member(std::string_view name) const;
  std::string path_of(std::string_view name) const { return member_path(path_, name); }
  void error(std::string_view name, std::string problem) const;

  void field(std::string_view name, std::string& out, bool nullable = false) const;
  void field(std::string_view name, int32_t& out) const;
  void field(std::string_view name, float& out) const;
  void field(std::string_view name, bool& out) const;
  void field(std::string_view name, std::vector<std::string>& out, bool nullable = false) const;
  void field(std::string_view name, vec3& out) const;

private:
  const nlohmann::json& obj_;
  std::string path_;
  std::vector<field_error>& errors_;
  bool is_object_;
};

// Applies `read` to each element of an array document, each read through an object_reader.
template <class T, class F>
std::vector<T> read_array(const nlohmann::json& doc, std::string_view path,
                          std::vector<field_error>& errors, F&& read) {
  std::vector<T> out;
  if (!doc.is_array()) {
    errors.push_back({std::string(path.empty() ? "(document)" : path), "expected an array"});
    return out;
  }
  out.reserve(doc.size());
  for (size_t i = 0; i < doc.size(); ++i) {
    object_reader r(doc[i], index_path(path, i), errors);
    T value{};
    if (r.ok()) read(r, value);
    out.push_back(std::move(value));
  }
  return out;
}

const char* type_name(const nlohmann::json& v);

}  // namespace json_read

template <class T, class F>
parse_result<T> parse_document(std::string_view text, F&& read) {
  std::vector<field_error> errors;
  T out{};
  if (auto doc = json_read::parse(text, errors)) out = read(*doc, errors);
  return make_result(std::move(out), errors);
}

}  // namespace game
