// libFuzzer target: what an operator writes into announcements and news, and the e-mail
// address of a code request. What the checks let through must read back as it was written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "server/mailer.hpp"
#include "server/news.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace separ::server;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Three fields separated by NUL bytes: text, link, package id.
  std::vector<std::string> f;
  size_t pos = 0;
  while (f.size() < 3) {
    const auto z = text.find('\0', pos);
    f.emplace_back(text.substr(pos, z == std::string_view::npos ? std::string_view::npos : z - pos));
    if (z == std::string_view::npos) break;
    pos = z + 1;
  }
  f.resize(3);
  const announcement a{12, f[0], f[1], f[2]};
  if (check_announcement(a, "org.separ.game").empty()) {
    const auto back = read_announcement_reply(announcement_reply({a}));
    if (!back || back->number != 12 || back->text != a.text || back->link != a.link || back->package_id != a.package_id)
      std::abort();
    if (a.link != no_link && a.link.rfind("http", 0) != 0) std::abort();
  }
  news_record n;
  n.text = f[0];
  n.link = f[1];
  (void)check_news(n);
  (void)news_json({n}, f[2]);
  (void)read_announcement_reply(text);
  if (const auto addr = normalise_mail_address(text, 254)) {
    for (char c : *addr)
      if (static_cast<unsigned char>(c) <= 0x20 || c == '<' || c == '>' || c == '"' || c == ',' || c == '\\')
        std::abort();
    if (normalise_mail_address(*addr, 254) != addr) std::abort();
  }
  (void)is_mail_code(text);
  return 0;
}
