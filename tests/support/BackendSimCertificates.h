#pragma once

// Certificates made fresh at every start, so that no key ever sits in the tree.

#include <string>
#include <vector>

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

// How a server chain made for a verifier departs from a sound one: a P-256 server certificate
// signed over SHA-256 by a fresh root, valid now, for the names given.
struct ChainShape {
  std::string serverNames = "DNS:localhost";        // an OpenSSL subjectAltName list; empty: no such extension
  std::string commonName = "Verifier Test Server";  // the subject's common name
  std::string extendedKeyUsage = "serverAuth";      // empty: no such extension
  bool throughIntermediate = false;                 // signed by an intermediate authority
  bool withoutIntermediate = false;                 // ... that the chain leaves out
  bool selfSigned = false;                          // signed by its own key; the root signs nothing
  bool expired = false;                             // valid until a day ago
  bool notYetValid = false;                         // valid from tomorrow
  bool weakKey = false;                             // an RSA key of 1024 bits
  bool sha1 = false;                                // signed over SHA-1
};

struct ServerChain {
  std::string rootCertificatePem;          // the authority to trust
  std::string intermediateCertificatePem;  // the intermediate authority, if any
  std::vector<std::string> derChain;       // the server certificate first, then any intermediate it carries
  std::string chainPem;                    // the same chain, as a server is given it
  std::string serverKeyPem;
};

// Throws std::runtime_error when OpenSSL refuses a step.
ServerChain makeServerChain(const ChainShape& shape);

}  // namespace backendsim
