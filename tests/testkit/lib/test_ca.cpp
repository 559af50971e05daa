/*
 * Builds a two-step certificate chain with OpenSSL: a self-signed authority, then a server
 * certificate signed with the authority's key. Both start from newCert(), get their issuer and
 * extensions, and are signed last because the signature covers everything set before it. The
 * results are returned as PEM text and also written to files. Checked steps throw, and the owning
 * pointers release the OpenSSL objects on the way out.
 */
#include "testkit/lib/test_ca.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

#include "testkit/testkit.h"

namespace qv::testkit {
namespace {

// Overloads let one deleter serve the three OpenSSL types, each with its own free function.
struct Freer {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Freer>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what + " failed");
}

Owned<EVP_PKEY> newKey() {
  Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

void addExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  // Values such as "hash" and "keyid:always" are worked out from the certificates in this context,
  // so the subject's public key must be set by now.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  // X509_add_ext stores a copy at the end (-1), so the original is freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

Owned<X509> newCert(EVP_PKEY* key, const std::string& cn, long serial) {
  Owned<X509> cert(X509_new());
  check(cert != nullptr, "certificate");
  // The version field counts from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Starting an hour in the past tolerates clocks that differ slightly; the end is seven days from
  // now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  return cert;
}

std::string pem(X509* cert) {
  Owned<BIO> bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM write");
  char* data = nullptr;
  // data points into the BIO's own buffer, so the text is copied before bio is freed.
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

std::string pem(EVP_PKEY* key) {
  Owned<BIO> bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "PEM write");
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

bool isIp(const std::string& s) {
  unsigned char buf[16];
  return inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

}  // namespace

TestCertificates makeTestCertificates(const std::string& dir, const std::vector<std::string>& names) {
  check(!names.empty(), "server names");
  auto caKey = newKey();
  auto ca = newCert(caKey.get(), "qv test CA", 1);
  // Subject and issuer are the same name, which makes this a self-issued root.
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  addExt(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExt(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Needed before the server certificate is made: its authority key identifier is taken from this
  // one.
  addExt(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "CA signature");

  auto key = newKey();
  auto cert = newCert(key.get(), names.front(), 2);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
  std::string san;
  for (const auto& n : names) san += (san.empty() ? "" : ",") + std::string(isIp(n) ? "IP:" : "DNS:") + n;
  addExt(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExt(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
  addExt(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  addExt(cert.get(), ca.get(), NID_subject_alt_name, san);
  addExt(cert.get(), ca.get(), NID_subject_key_identifier, "hash");
  addExt(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  check(X509_sign(cert.get(), caKey.get(), EVP_sha256()) > 0, "server signature");

  TestCertificates out;
  out.caPem = pem(ca.get());
  out.certPem = pem(cert.get());
  out.keyPem = pem(key.get());
  out.caFile = dir + "/ca.pem";
  out.certFile = dir + "/server.pem";
  out.keyFile = dir + "/server-key.pem";
  writeFile(out.caFile, out.caPem);
  writeFile(out.certFile, out.certPem);
  writeFile(out.keyFile, out.keyPem);
  return out;
}

}  // namespace qv::testkit
