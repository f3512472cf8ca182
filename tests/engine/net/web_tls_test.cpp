// HTTPS checks the peer: a certificate nobody vouches for, or one for another name, is a
// connection error; the deployment's own CA makes the same server acceptable.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "tests/engine/net/test_server.hpp"

namespace {

using engine::web_outcome;

// A self-signed certificate for "localhost" only (no IP address in it).
struct self_signed {
  // Both are owned by this struct and freed in its destructor.
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  self_signed() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, which the extensions below require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from a minute ago until an hour from now, so a small step of the clock does not make
    // it "not yet valid".
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    // This points into the certificate, so adding the entry changes the subject in place. Using
    // the same name as issuer is what makes it self-issued.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // The only alternative name is a DNS name, so a connection by IP address cannot match. CA:TRUE
    // lets the same certificate serve as the trusted root.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "DNS:localhost"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      X509_add_ext(cert, ext, -1);
      // X509_add_ext stores its own copy, so this one has to be freed here.
      X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers all the fields set above.
    X509_sign(cert, key, EVP_sha256());
  }
  ~self_signed() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  // Writes the certificate alone; the private key never goes into the file.
  void write_pem(const std::filesystem::path& p) const {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    PEM_write_X509(f, cert);
    std::fclose(f);
  }
};

TEST(web_tls, certificates_are_checked_against_the_trusted_roots_and_the_name) {
  self_signed id;
  httplib::SSLServer server(id.cert, id.key);
  ASSERT_TRUE(server.is_valid());
  server.set_keep_alive_max_count(1);
  server.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread t([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::random_device rd;
  // The random number keeps test runs at the same time from sharing a file.
  const auto ca = std::filesystem::temp_directory_path() / ("separ-net-ca-" + std::to_string(rd()) + ".pem");
  id.write_pem(ca);

  const std::string by_name = "https://localhost:" + std::to_string(port) + "/ok";
  const std::string by_ip = "https://127.0.0.1:" + std::to_string(port) + "/ok";
  struct row {
    bool trust;
    std::string url;
    web_outcome want;
    std::string why;  // a word of the reason, so that a refusal is for the right cause
  };
  // Each refusal changes one thing against the successful row: first the root is not trusted, then
  // the root is trusted but the address is not the certified name.
  for (const row& r : {row{false, by_name, web_outcome::connection_error, "certificate"},
                       row{true, by_name, web_outcome::success, ""},
                       row{true, by_ip, web_outcome::connection_error, "name"}}) {
    engine::world w;
    engine::web_options o;
    if (r.trust) o.ca_file = ca.string();
    auto& web = w.add_system<engine::web_system>(w, o);
    auto req = web.get(r.url, "tls");
    ASSERT_TRUE(engine::test::wait_reply(w, req));
    EXPECT_EQ(req->outcome(), r.want) << r.url << " trusted=" << r.trust << ": " << req->error();
    if (r.want == web_outcome::success) {
      EXPECT_EQ(req->text(), "ok");
    } else {
      EXPECT_NE(req->error().find(r.why), std::string::npos) << req->error();
    }
  }

  // The thread sits in listen_after_bind until the server is stopped, so stopping must come before
  // the join.
  server.stop();
  t.join();
  std::filesystem::remove(ca);
}

}  // namespace
