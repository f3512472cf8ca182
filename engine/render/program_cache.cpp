/*
 * Keeps one file per program name and hands a binary back only if its header and checksum match.
 * store builds the whole entry in memory and writes it in one go; load walks the same fields in
 * the same order through a view that get_u64 shortens as it reads. A field changed on one side
 * must change on the other.
 */
#include "engine/render/program_cache.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace engine {

namespace {

constexpr std::string_view magic = "separ-gl-program 1\n";
// Far above any real program; a length field past it means a damaged header.
constexpr std::uint64_t largest_binary = 64ull << 20;

void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}

// Fails on fewer than 8 bytes, leaving in and v as they were. The cast to std::uint8_t stops a
// byte of 0x80 or more from being sign-extended over the higher bits.
bool get_u64(std::string_view& in, std::uint64_t& v) {
  if (in.size() < 8) return false;
  v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t(std::uint8_t(in[std::size_t(i)])) << (8 * i);
  in.remove_prefix(8);
  return true;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// Passing one result as the next seed carries the hash on: stable_hash(b, stable_hash(a)) equals
// the hash of a followed by b.
std::uint64_t stable_hash(std::string_view text, std::uint64_t seed) {
  std::uint64_t h = seed;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

program_cache::program_cache(std::filesystem::path folder, std::string driver)
    : folder_(std::move(folder)), driver_(std::move(driver)) {}

std::filesystem::path program_cache::entry_path(std::string_view name) const {
  return folder_ / (std::string(name) + ".bin");
}

// Layout: magic, driver length and text, source hash, format, binary length, binary hash,
// binary. Integers are little-endian u64.
bool program_cache::store(std::string_view name, std::uint64_t source_hash, const program_binary& binary) const {
  if (folder_.empty() || binary.bytes.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) return false;
  std::string out(magic);
  put_u64(out, driver_.size());
  out += driver_;
  put_u64(out, source_hash);
  put_u64(out, binary.format);
  put_u64(out, binary.bytes.size());
  put_u64(out, stable_hash(as_text(binary.bytes)));
  out += as_text(binary.bytes);
  // Written aside and renamed, so a run that reads while another writes sees the old entry or
  // the new one, never half of one.
  const std::filesystem::path path = entry_path(name);
  // The .part file sits beside the entry, so the rename stays within one folder; the stream's
  // scope ends first, so the file is closed by then.
  std::filesystem::path part = path;
  part += ".part";
  {
    std::ofstream f(part, std::ios::binary | std::ios::trunc);
    if (!f.write(out.data(), std::streamsize(out.size()))) return false;
  }
  std::filesystem::rename(part, path, ec);
  if (ec) std::filesystem::remove(part, ec);
  return !ec;
}

std::optional<program_binary> program_cache::load(std::string_view name, std::uint64_t source_hash) const {
  if (folder_.empty()) return std::nullopt;
  std::ifstream f(entry_path(name), std::ios::binary);
  if (!f) return std::nullopt;
  const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::string_view in = all;
  if (in.substr(0, magic.size()) != magic) return std::nullopt;
  in.remove_prefix(magic.size());
  std::uint64_t driver_length = 0, hash = 0, format = 0, length = 0, bytes_hash = 0;
  // The length is checked against what remains before remove_prefix, which must not go past the
  // end.
  if (!get_u64(in, driver_length) || driver_length > in.size()) return std::nullopt;
  if (in.substr(0, driver_length) != driver_) return std::nullopt;
  in.remove_prefix(driver_length);
  if (!get_u64(in, hash) || hash != source_hash) return std::nullopt;
  if (!get_u64(in, format) || format > 0xffffffffull) return std::nullopt;
  if (!get_u64(in, length) || length == 0 || length > largest_binary) return std::nullopt;
  // An exact match rejects both a cut file and one with extra bytes at the end.
  if (!get_u64(in, bytes_hash) || in.size() != length) return std::nullopt;
  if (stable_hash(in) != bytes_hash) return std::nullopt;
  program_binary b;
  b.format = std::uint32_t(format);
  b.bytes.assign(in.begin(), in.end());
  return b;
}

}  // namespace engine
