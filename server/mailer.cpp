/*
 * Checks mail codes and addresses, composes the message that carries a code, and delivers it
 * through one of two transports. make_mail_transport picks the transport from the settings: SMTP
 * through libcurl when a server address is set, otherwise files in an outbox folder. Both take the
 * finished text, so compose_code_mail has to produce a complete message with CRLF line ends. It
 * writes the recipient into a header as given, so an address should have passed
 * normalise_mail_address first.
 */
#include "server/mailer.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <random>

#include "server/names.hpp"

namespace separ::server {
namespace {

// Capitals do not count, so an address must already be in lower case when it is tested.
bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Three bytes make 24 bits, cut into four 6-bit indexes. The casts to unsigned char matter for
// UTF-8 text, whose bytes above 127 could otherwise become negative and spoil the neighbouring
// bits.
std::string base64(std::string_view in) {
  static constexpr char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out.append({t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]});
  }
  // One byte left over gives two characters and two "=": "M" (77) is shifted to 0x4D0000, whose
  // indexes 19 and 16 give "TQ==". Two bytes left give three and one: "Ma" becomes "TWE=".
  if (i + 1 == in.size()) {
    const unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out.append({t[v >> 18], t[(v >> 12) & 63], '=', '='});
  } else if (i + 2 == in.size()) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out.append({t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='});
  }
  return out;
}

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty, since an empty string is found at every position.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
  return s;
}

// Bare line feeds become CRLF, as SMTP wants.
std::string crlf(std::string_view text) {
  // A line feed already preceded by a carriage return is left alone, so text with mixed line ends
  // comes out uniform and a second pass changes nothing.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

class outbox_transport final : public mail_transport {
 public:
  explicit outbox_transport(std::filesystem::path dir) : dir_(std::move(dir)) {}
  // The recipient is unused because the message names it in its To header.
  bool send(std::string_view, const std::string& message) override {
    std::random_device rd;
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The time makes names sort roughly by age, and the random number separates mails of the same
    // microsecond. The temporary file sits in the same folder because a rename is atomic only
    // within one file system.
    const std::string base = std::to_string(now) + "-" + std::to_string(rd());
    const auto tmp = dir_ / ("." + base + ".tmp");
    const auto done = dir_ / (base + ".eml");
    // Only the operator may read codes waiting in the outbox.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t off = 0;
    // write() may take only part of the data, so it is repeated from where it stopped.
    while (off < message.size()) {
      const auto n = ::write(fd, message.data() + off, message.size() - off);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    // The data is flushed to disk before the rename, so that a crash should not leave a finished
    // name on an incomplete mail.
    const bool ok = off == message.size() && ::fsync(fd) == 0;
    ::close(fd);
    std::error_code ec;
    // Readers see a whole file or none.
    if (ok) std::filesystem::rename(tmp, done, ec);
    if (!ok || ec) {
      std::filesystem::remove(tmp, ec);
      return false;
    }
    return true;
  }

 private:
  std::filesystem::path dir_;
};

class smtp_transport final : public mail_transport {
 public:
  // Keeps its own copy of the settings, so the transport may outlive the configuration it was made
  // from.
  explicit smtp_transport(const mail_settings& m) : m_(m) {}
  bool send(std::string_view to, const std::string& message) override {
    CURL* c = curl_easy_init();
    if (!c) return false;
    struct reader {
      const std::string* text;
      size_t off = 0;
    } r{&message};
    const std::string rcpt = "<" + std::string(to) + ">";
    const std::string from = "<" + m_.from + ">";
    // libcurl copies string options but not this list, which must therefore live until the
    // transfer is over.
    curl_slist* rcpts = curl_slist_append(nullptr, rcpt.c_str());
    curl_easy_setopt(c, CURLOPT_URL, m_.smtp_url.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpts);
    if (!m_.smtp_user.empty()) {
      curl_easy_setopt(c, CURLOPT_USERNAME, m_.smtp_user.c_str());
      curl_easy_setopt(c, CURLOPT_PASSWORD, m_.smtp_password.c_str());
    }
    // smtps:// is TLS from the start; on smtp:// a password never goes out in the clear.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(m_.smtp_user.empty() ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    // Makes libcurl send a message, with its text drawn from the read callback below.
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
    // Keeps libcurl from using signals for its timeouts, which does not suit a process with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_READDATA, &r);
    // The "+" turns the lambda into a plain function pointer, which a variadic call needs. Each
    // call hands over the next piece and 0 ends the message: 1000 bytes through a 600-byte buffer
    // go as 600, 400, 0.
    curl_easy_setopt(c, CURLOPT_READFUNCTION, +[](char* buf, size_t size, size_t n, void* p) -> size_t {
      auto* rd = static_cast<reader*>(p);
      const size_t take = std::min(size * n, rd->text->size() - rd->off);
      std::memcpy(buf, rd->text->data() + rd->off, take);
      rd->off += take;
      return take;
    });
    const auto res = curl_easy_perform(c);
    curl_slist_free_all(rcpts);
    curl_easy_cleanup(c);
    return res == CURLE_OK;
  }

 private:
  mail_settings m_;
};

}  // namespace

bool is_mail_code(std::string_view code) {
  // Accepts "1000" to "9999"; a code such as "0123" is refused for its leading zero.
  if (code.size() != 4 || code[0] < '1' || code[0] > '9') return false;
  for (char c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<std::string> normalise_mail_address(std::string_view address, size_t max_chars) {
  // One character more than allowed is requested, so an overlong address shows up as too long and
  // is refused. Cutting it at the limit could turn it into somebody else's address.
  std::string a = normalise_username(address, max_chars + 1);
  if (a.empty() || a.size() > max_chars) return std::nullopt;
  const auto at = a.find('@');
  if (at == std::string::npos || at == 0 || a.find('@', at + 1) != std::string::npos) return std::nullopt;
  const std::string_view local = std::string_view(a).substr(0, at);
  const std::string_view domain = std::string_view(a).substr(at + 1);
  if (local.size() > 64 || local.front() == '.' || local.back() == '.' || local.find("..") != std::string::npos)
    return std::nullopt;
  // Spaces, line breaks and angle brackets are not in the set, so none reaches the To header or
  // the recipient that smtp_transport wraps in "<" and ">".
  for (char c : local)
    // (strchr would find the terminating NUL too.)
    if (!is_alnum(c) && (c == '\0' || !std::strchr(".!#$%&'*+/=?^_`{|}~-", c))) return std::nullopt;
  // Labels of letters, digits and inner hyphens; at least two; the last one letters only.
  size_t labels = 0;
  std::string_view rest = domain;
  std::string_view last;
  while (true) {
    const auto dot = rest.find('.');
    // Without a further dot this takes all that is left. "a.b.org" yields "a", "b" and "org",
    // while a closing dot leaves an empty label, which is refused.
    const auto label = rest.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return std::nullopt;
    for (char c : label)
      if (!is_alnum(c) && c != '-') return std::nullopt;
    ++labels;
    last = label;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (labels < 2 || last.size() < 2) return std::nullopt;
  // A last label of letters alone also turns away numeric hosts such as 1.2.3.4.
  for (char c : last)
    if (!(c >= 'a' && c <= 'z')) return std::nullopt;
  return a;
}

// Header lines are ASCII, so a subject in another script has to travel as an encoded word.
std::string mime_header_word(std::string_view text) { return "=?UTF-8?B?" + base64(text) + "?="; }

std::string compose_code_mail(const mail_settings& m, std::string_view to, std::string_view code,
                              std::string_view message_id) {
  std::string msg;
  char date[64];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  // UTC matches the fixed "+0000". The day and month names follow the process's locale, and mail
  // needs the English ones of the default "C" locale.
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  msg += "Date: " + std::string(date) + "\r\n";
  msg += "From: " + m.from + "\r\n";
  msg += "To: " + std::string(to) + "\r\n";
  msg += "Subject: " + mime_header_word(m.subject) + "\r\n";
  msg += "Message-ID: <" + std::string(message_id) + ">\r\n";
  msg += "MIME-Version: 1.0\r\n";
  msg += "Content-Type: text/plain; charset=utf-8\r\n";
  // 8bit, so an operator reading the outbox sees the text as the player will.
  msg += "Content-Transfer-Encoding: 8bit\r\n\r\n";
  // The code goes in first and line ends are converted last, so the whole body gets CRLF.
  msg += crlf(replace_all(m.body, "{code}", code));
  if (msg.size() < 2 || msg.substr(msg.size() - 2) != "\r\n") msg += "\r\n";
  return msg;
}

// Gives null when the SMTP address has another scheme, or when there is neither an SMTP address
// nor a usable outbox. An empty outbox path is not replaced by a default here, so the caller has
// to fill it in beforehand.
std::unique_ptr<mail_transport> make_mail_transport(const mail_settings& m) {
  if (!m.smtp_url.empty()) {
    if (m.smtp_url.rfind("smtp://", 0) != 0 && m.smtp_url.rfind("smtps://", 0) != 0) return nullptr;
    return std::make_unique<smtp_transport>(m);
  }
  if (m.outbox.empty()) return nullptr;
  std::error_code ec;
  std::filesystem::create_directories(m.outbox, ec);
  // This test decides, not the error of the call before it, so a folder that already exists will
  // do.
  if (!std::filesystem::is_directory(m.outbox, ec)) return nullptr;
  std::filesystem::permissions(m.outbox, std::filesystem::perms::owner_all, ec);
  return std::make_unique<outbox_transport>(m.outbox);
}

}  // namespace separ::server
