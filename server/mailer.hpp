#pragma once
// The e-mail code: what a request may ask for, the mail the server writes for it, and the two
// ways it leaves (SMTP, or a file in the outbox folder).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/config.hpp"

namespace separ::server {

// Four decimal digits, 1000 to 9999: the game draws its codes from that range.
bool is_mail_code(std::string_view code);

// The address trimmed and in lower case (as user names are), or nothing when it is not a
// plain local@domain.tld address: no blanks, control characters, quotes or brackets that a
// mail header or an SMTP command could be bent with.
std::optional<std::string> normalise_mail_address(std::string_view address, size_t max_chars);

// RFC 2047 encoded word for a UTF-8 header value.
std::string mime_header_word(std::string_view text);

// The whole message as it goes out: the server's own subject and body with the code put in.
std::string compose_code_mail(const mail_settings& m, std::string_view to, std::string_view code,
                              std::string_view message_id);

class mail_transport {
 public:
  virtual ~mail_transport() = default;
  // False when the mail could not be handed on.
  virtual bool send(std::string_view to, const std::string& message) = 0;
};

// SMTP when an address is configured, otherwise the outbox folder (created when missing);
// nothing when neither can work.
std::unique_ptr<mail_transport> make_mail_transport(const mail_settings& m);

}  // namespace separ::server
