#include "server/multipart.hpp"

#include <cctype>
#include <cstdint>

namespace separ::server {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool iequal_prefix(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    const size_t n = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
    if (n == 0 || i + n >= s.size()) return false;
    uint32_t cp = n == 1 ? (c & 0x1f) : n == 2 ? (c & 0x0f) : (c & 0x07);
    for (size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10ffff ||
        (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += n + 1;
  }
  return true;
}

// The value of one parameter of a header ("name", "boundary"), quoted or not.
std::optional<std::string> header_param(std::string_view header, std::string_view param) {
  size_t pos = 0;
  while (pos < header.size()) {
    const auto semi = header.find(';', pos);
    auto piece = trim(header.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos));
    pos = semi == std::string_view::npos ? header.size() : semi + 1;
    const auto eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    const auto key = trim(piece.substr(0, eq));
    if (key.size() != param.size() || !iequal_prefix(key, param)) continue;
    auto v = trim(piece.substr(eq + 1));
    if (!v.empty() && v.front() == '"') {
      // Quoted values of the plain kind only: no escapes, no ";" inside.
      if (v.size() < 2 || v.back() != '"') return std::nullopt;
      v = v.substr(1, v.size() - 2);
      if (v.find('"') != std::string_view::npos || v.find('\\') != std::string_view::npos) return std::nullopt;
    }
    return std::string(v);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  if (!iequal_prefix(trim(content_type), "multipart/form-data")) return std::nullopt;
  auto b = header_param(content_type, "boundary");
  if (!b || b->empty() || b->size() > 70) return std::nullopt;
  for (char c : *b)
    if (c == '\r' || c == '\n' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
  return b;
}

std::optional<protocol::form_params> parse_multipart(std::string_view body, std::string_view boundary) {
  if (boundary.empty()) return std::nullopt;
  const std::string delim = "--" + std::string(boundary);
  const std::string next = "\r\n" + delim;
  // The preamble before the first delimiter is ignored.
  size_t pos;
  if (body.substr(0, delim.size()) == delim) {
    pos = delim.size();
  } else {
    const auto first = body.find(next);
    if (first == std::string_view::npos) return std::nullopt;
    pos = first + next.size();
  }
  protocol::form_params out;
  while (true) {
    // After a delimiter: "--" ends the body, otherwise a line break opens a part.
    if (body.substr(pos, 2) == "--") return out;
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    // A part is headers, a blank line and the value; the line break before the next
    // delimiter belongs to the delimiter, so an empty value may share it with the blank line.
    const auto head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string_view::npos || head_end == pos) return std::nullopt;
    if (const auto early = body.find(next, pos); early == std::string_view::npos || early < head_end)
      return std::nullopt;
    const size_t value_start = head_end + 4;
    const auto part_end = body.find(next, value_start - 2);
    if (part_end == std::string_view::npos) return std::nullopt;
    std::optional<std::string> name;
    auto headers = body.substr(pos, head_end - pos);
    bool disposition = false;
    while (!headers.empty()) {
      const auto eol = headers.find("\r\n");
      const auto line = headers.substr(0, eol);
      headers = eol == std::string_view::npos ? std::string_view{} : headers.substr(eol + 2);
      if (iequal_prefix(line, "content-disposition:")) {
        const auto v = trim(line.substr(20));
        if (!iequal_prefix(v, "form-data")) return std::nullopt;
        if (header_param(v, "filename")) return std::nullopt;
        name = header_param(v, "name");
        disposition = true;
      }
    }
    if (!disposition || !name || name->empty()) return std::nullopt;
    for (char c : *name)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    const std::string_view value =
        part_end < value_start ? std::string_view{} : body.substr(value_start, part_end - value_start);
    if (!valid_utf8(*name) || !valid_utf8(value)) return std::nullopt;
    out.add(std::move(*name), std::string(value));
    pos = part_end + next.size();
  }
}

}  // namespace separ::server
