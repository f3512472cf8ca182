/*
 * Checks two address helpers against tables of literal inputs: one decides whether a host names
 * this machine, the other masks secrets in a URL. A failing entry prints its input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/net/address.hpp"

namespace {

TEST(address, loopback_hosts_are_only_the_plain_spellings) {
  for (const char* h : {"localhost", "LocalHost", "127.0.0.1", "127.1.2.3", "127.255.255.255", "[::1]", "::1"})
    EXPECT_TRUE(engine::is_loopback_host(h)) << h;
  for (const char* h : {"", "128.0.0.1", "10.0.0.1", "127.0.0.1.example.com", "127.0.0", "127.0.0.1.",
                        "127.0.0.01", "0177.0.0.1", "127.0.0.256", "2130706433", "localhost.example.com",
                        "[::2]", "example.com", "0.0.0.0"})
    EXPECT_FALSE(engine::is_loopback_host(h)) << h;
}

TEST(address, redaction_hides_secret_values_and_credentials) {
  const std::vector<std::string> secret = {"sckey", "code", "api_key"};
  struct row {
    const char* in;
    const char* out;
  };
  // Names match whole and without regard to case; user info and fragment are dropped.
  const row rows[] = {
      {"https://h/korvan.php?stuff=chkuser&username=a%40b&sckey=K1", "https://h/korvan.php?stuff=chkuser&username=a%40b&sckey=***"},
      {"https://h/a?SCKEY=K&sckey=K&x=1", "https://h/a?SCKEY=***&sckey=***&x=1"},
      {"https://h/mailer.php?code=1234&email=e", "https://h/mailer.php?code=***&email=e"},
      {"https://h/m.php?api_key=abc#frag", "https://h/m.php?api_key=***"},
      {"https://user:pw@h:8443/p?a=1", "https://h:8443/p?a=1"},
      {"https://h/p", "https://h/p"},
      {"https://h/p?sckey", "https://h/p?sckey"},
      {"https://h/p?sckeyx=1&xsckey=2", "https://h/p?sckeyx=1&xsckey=2"},
  };
  for (const auto& r : rows) EXPECT_EQ(engine::redact_url(r.in, secret), r.out) << r.in;
}

}  // namespace
