#pragma once
// A throw-away certificate authority and a server certificate signed by it,
// made fresh for a test run.
#include <string>
#include <vector>

namespace qv::testkit {

struct TestCertificates {
  std::string caFile;    // PEM of the CA certificate: point SSL_CERT_FILE here
  std::string certFile;  // PEM of the server certificate
  std::string keyFile;   // PEM of the server's private key
  std::string caPem;
  std::string certPem;
  std::string keyPem;
};

// Writes ca.pem, server.pem and server-key.pem into `dir`. `names` are the
// server's names: DNS names, or IPv4/IPv6 addresses. Throws on failure.
TestCertificates makeTestCertificates(const std::string& dir, const std::vector<std::string>& names);

}  // namespace qv::testkit
