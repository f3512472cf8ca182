/*
 * Maps JSON values onto C++ variables and gathers problems in a list of errors. parse turns text
 * into a document, and an object_reader wraps one object of it together with its path and the
 * caller's error list. Each field overload looks its name up through member, returns quietly when
 * nothing is found, and writes the output only once the value has passed its checks. The reader
 * holds references to the object and the list, so both must outlive it.
 */
#include "game/data/json_read.hpp"

#include <cmath>
#include <limits>

namespace game {

bool ValidateJSON(std::string_view text) { return nlohmann::json::accept(text); }

namespace json_read {

std::optional<nlohmann::json> parse(std::string_view text, std::vector<field_error>& errors,
                                    std::string_view field) {
  auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error comes back as a discarded value, which has to be caught
  // here before it is used as a document.
  if (doc.is_discarded()) {
    errors.push_back({std::string(field.empty() ? "(document)" : field), "not valid JSON"});
    return std::nullopt;
  }
  return doc;
}

std::string member_path(std::string_view parent, std::string_view name) {
  if (parent.empty()) return std::string(name);
  std::string p(parent);
  p += '.';
  p += name;
  return p;
}

std::string index_path(std::string_view parent, size_t index) {
  return std::string(parent) + "[" + std::to_string(index) + "]";
}

const char* type_name(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::number_float: return "a fractional number";
    default: return "a number";
  }
}

object_reader::object_reader(const nlohmann::json& obj, std::string path,
                             std::vector<field_error>& errors)
    : obj_(obj), path_(std::move(path)), errors_(errors), is_object_(obj.is_object()) {
  // A value that is no object is reported once, here; member then finds nothing in it, so later
  // field calls add no further errors.
  if (!is_object_)
    errors_.push_back({path_.empty() ? "(document)" : path_,
                       std::string("expected an object, got ") + type_name(obj)});
}

const nlohmann::json* object_reader::member(std::string_view name) const {
  if (!is_object_) return nullptr;
  auto it = obj_.find(name);
  return it == obj_.end() ? nullptr : &*it;
}

void object_reader::error(std::string_view name, std::string problem) const {
  errors_.push_back({path_of(name), std::move(problem)});
}

void object_reader::field(std::string_view name, std::string& out, bool nullable) const {
  const auto* v = member(name);
  if (!v) return;
  if (v->is_string())
    out = v->get<std::string>();
  else if (nullable && v->is_null())
    out.clear();
  else
    error(name, std::string("expected a string, got ") + type_name(*v));
}

void object_reader::field(std::string_view name, int32_t& out) const {
  const auto* v = member(name);
  if (!v) return;
  constexpr auto lo = std::numeric_limits<int32_t>::min();
  constexpr auto hi = std::numeric_limits<int32_t>::max();
  // Unsigned values are tested first because is_number_integer is true for them too. Read as
  // int64_t, 18446744073709551615 would wrap to -1 and pass the range test below.
  if (v->is_number_unsigned()) {
    auto u = v->get<uint64_t>();
    if (u <= static_cast<uint64_t>(hi)) {
      out = static_cast<int32_t>(u);
      return;
    }
  } else if (v->is_number_integer()) {
    auto i = v->get<int64_t>();
    if (i >= lo && i <= hi) {
      out = static_cast<int32_t>(i);
      return;
    }
  } else if (v->is_number_float()) {
    // A whole number written with a decimal point is still that number; 7.9 is not an integer.
    double d = v->get<double>();
    // The range test must precede the cast, since converting an out-of-range double to int32_t is
    // undefined. A whole 3000000000.0 fails here and is reported as not an integer.
    if (std::isfinite(d) && std::floor(d) == d && d >= lo && d <= hi) {
      out = static_cast<int32_t>(d);
      return;
    }
    error(name, "expected an integer, got " + v->dump());
    return;
  } else {
    error(name, std::string("expected an integer, got ") + type_name(*v));
    return;
  }
  error(name, "integer " + v->dump() + " is outside the 32-bit range");
}

void object_reader::field(std::string_view name, float& out) const {
  const auto* v = member(name);
  if (!v) return;
  if (!v->is_number()) {
    error(name, std::string("expected a number, got ") + type_name(*v));
    return;
  }
  const float f = static_cast<float>(v->get<double>());
  // Tested after narrowing: 1e39 is finite as a double but not as a float.
  if (!std::isfinite(f)) {
    error(name, "number " + v->dump() + " is outside the float range");
    return;
  }
  out = f;
}

void object_reader::field(std::string_view name, bool& out) const {
  const auto* v = member(name);
  if (!v) return;
  if (v->is_boolean())
    out = v->get<bool>();
  else
    error(name, std::string("expected true or false, got ") + type_name(*v));
}

void object_reader::field(std::string_view name, std::vector<std::string>& out,
                          bool nullable) const {
  const auto* v = member(name);
  if (!v) return;
  if (nullable && v->is_null()) {
    out.clear();
    return;
  }
  if (!v->is_array()) {
    error(name, std::string("expected an array of strings, got ") + type_name(*v));
    return;
  }
  // Items are collected aside so that a bad element leaves out untouched: ["a", 5] records an
  // error at index 1 and stores nothing.
  std::vector<std::string> items;
  items.reserve(v->size());
  for (size_t i = 0; i < v->size(); ++i) {
    const auto& e = (*v)[i];
    if (!e.is_string()) {
      errors_.push_back({index_path(path_of(name), i),
                         std::string("expected a string, got ") + type_name(e)});
      return;
    }
    items.push_back(e.get<std::string>());
  }
  out = std::move(items);
}

void object_reader::field(std::string_view name, vec3& out) const {
  const auto* v = member(name);
  if (!v) return;
  // The size test comes before the indexing, so a short array is never read past its end.
  if (!v->is_array() || v->size() != 3 || !(*v)[0].is_number() || !(*v)[1].is_number() ||
      !(*v)[2].is_number()) {
    error(name, "expected an array of three numbers");
    return;
  }
  out = {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>()};
}

}  // namespace json_read
}  // namespace game
