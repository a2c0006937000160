#pragma once

// Certificates made fresh at every start, so that no key ever sits in the tree.

#include <string>

namespace backendsim {

struct TlsMaterial {
  std::string caCertificatePem;
  std::string serverCertificatePem;  // the server certificate followed by the CA certificate
  std::string serverKeyPem;
};

// A P-256 CA (CA:TRUE) and a server certificate for IP 127.0.0.1 and DNS localhost signed by it.
// Throws std::runtime_error when OpenSSL refuses a step.
TlsMaterial makeTlsMaterial();

}  // namespace backendsim
