#pragma once

// Certificates made fresh at every start, so that no key ever sits in the tree.

#include <string>

namespace backendsim {

struct TlsMaterial {
  std::string caCertificatePem;
  std::string serverCertificatePem;  // the server certificate followed by the CA certificate
  std::string serverKeyPem;
};

// A P-256 CA (CA:TRUE) and a server certificate signed by it, for the names given as an OpenSSL
// subject alternative name list (by default IP 127.0.0.1 and DNS localhost).
// Throws std::runtime_error when OpenSSL refuses a step.
TlsMaterial makeTlsMaterial(const std::string& serverNames = "IP:127.0.0.1,DNS:localhost");

}  // namespace backendsim
