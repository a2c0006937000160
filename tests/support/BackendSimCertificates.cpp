/*
 * Builds throwaway X.509 material with OpenSSL for the backend simulator and for verifier tests.
 * makeTlsMaterial gives one CA and a server certificate it signs, while makeServerChain builds a
 * root, an optional intermediate and a server certificate altered by a ChainShape. Every
 * certificate starts in newCertificate (random serial, validity, public key, subject name), then
 * gets its issuer name and extensions and is signed last, since the signature covers everything
 * set before it. Keys and certificates sit in unique_ptr with OpenSSL deleters, so a throw from
 * check frees them. Results leave as PEM or DER strings.
 */
#include "BackendSimCertificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace backendsim {
namespace {

// Deleters that let unique_ptr release OpenSSL objects through their own free functions.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Puts the oldest error on OpenSSL's per-thread queue into the message, cut to 255 characters,
// after the name of the step that failed.
[[noreturn]] void fail(const char* step) {
  char detail[256] = "";
  ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
  throw std::runtime_error(std::string("backend simulator certificate: ") + step + ": " + detail);
}

void check(bool ok, const char* step) {
  if (!ok) fail(step);
}

// Builds an extension from OpenSSL's configuration syntax, such as "critical,CA:TRUE", with the
// issuer in the context, which the authority key identifier reads. It then appends the extension
// at the end of the list; the local copy is freed either way, because X509_add_ext adds a
// duplicate.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  const int added = X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
  check(added == 1, "add extension");
}

// Every subject gets the same country and organisation, with the common name last; the -1 lengths
// let OpenSSL measure the strings.
void setName(X509_NAME* name, const char* commonName) {
  check(
      X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("TW"), -1, -1, 0) == 1,
      "name");
  check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Backend Simulator"),
                                   -1, -1, 0) == 1,
        "name");
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                                   0) == 1,
        "name");
}

// Serial numbers are random so that a client never meets two different certificates with one serial.
Cert newCertificate(EVP_PKEY* key, const char* commonName) {
  Cert cert(X509_new());
  check(cert != nullptr, "new certificate");
  // Version value 2 means X.509 v3, which extensions require.
  check(X509_set_version(cert.get(), 2) == 1, "version");
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), &BN_free);
  // 63 random bits keep the serial positive and below 2^63, so it fits an eight-byte DER INTEGER.
  check(serial && BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "serial");
  check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr, "serial");
  // An hour back covers a clock that differs slightly between threads or processes.
  check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "not before");
  // Thirty days ahead: 60*60*24*30 = 2,592,000 seconds from now.
  check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30) != nullptr, "not after");
  check(X509_set_pubkey(cert.get(), key) == 1, "public key");
  setName(X509_get_subject_name(cert.get()), commonName);
  return cert;
}

// The data pointer points into the memory BIO, so the bytes are copied into the string before the
// BIO is freed.
std::string pemOf(X509* cert) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "write certificate");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string pemOf(EVP_PKEY* key) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write key");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// The first i2d_X509 call, with a null output, only measures; the second writes into a buffer of
// that size and must return the same length.
std::string derOf(X509* cert) {
  const int size = i2d_X509(cert, nullptr);
  check(size > 0, "encode certificate");
  std::string der(static_cast<std::size_t>(size), '\0');
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  check(i2d_X509(cert, &out) == size, "encode certificate");
  return der;
}

// Makes a CA certificate; with no issuer it is self-signed, named by and signed with its own key.
Cert newAuthority(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey) {
  Cert cert = newCertificate(key, commonName);
  X509* signer = issuer ? issuer : cert.get();
  check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "authority issuer");
  addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  // The subject key identifier goes before the authority one, because keyid:always copies it from
  // the signer, which is this certificate when self-signed.
  addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign authority");
  return cert;
}

}  // namespace

ServerChain makeServerChain(const ChainShape& shape) {
  // Each call makes a new P-256 root, so no two chains share a trust anchor.
  Key rootKey(EVP_EC_gen("P-256"));
  check(rootKey != nullptr, "root key");
  Cert root = newAuthority(rootKey.get(), "Verifier Test Root", nullptr, nullptr);
  Key intermediateKey;
  Cert intermediate;
  if (shape.throughIntermediate) {
    intermediateKey.reset(EVP_EC_gen("P-256"));
    check(intermediateKey != nullptr, "intermediate key");
    intermediate = newAuthority(intermediateKey.get(), "Verifier Test Intermediate", root.get(), rootKey.get());
  }

  Key serverKey(shape.weakKey ? EVP_RSA_gen(1024) : EVP_EC_gen("P-256"));
  check(serverKey != nullptr, "server key");
  Cert server = newCertificate(serverKey.get(), shape.commonName.c_str());
  // selfSigned wins over an intermediate; one made under throughIntermediate is then still
  // returned and carried in the chain, though it signs nothing.
  X509* issuer = shape.selfSigned ? server.get() : intermediate ? intermediate.get() : root.get();
  EVP_PKEY* issuerKey = shape.selfSigned ? serverKey.get() : intermediate ? intermediateKey.get() : rootKey.get();
  // Both ends move back, so the certificate is valid from two days ago until one day ago.
  if (shape.expired) {
    check(X509_gmtime_adj(X509_getm_notBefore(server.get()), -2L * 60 * 60 * 24) != nullptr, "not before");
    check(X509_gmtime_adj(X509_getm_notAfter(server.get()), -1L * 60 * 60 * 24) != nullptr, "not after");
  }
  // Only the start moves, to one day ahead; the end stays thirty days out.
  if (shape.notYetValid)
    check(X509_gmtime_adj(X509_getm_notBefore(server.get()), 60L * 60 * 24) != nullptr, "not before");
  check(X509_set_issuer_name(server.get(), X509_get_subject_name(issuer)) == 1, "server issuer");
  addExtension(server.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
  // An RSA key gets keyEncipherment for RSA key exchange, and an EC key gets keyAgreement for
  // ECDH.
  addExtension(server.get(), issuer, NID_key_usage,
               shape.weakKey ? "critical,digitalSignature,keyEncipherment" : "critical,digitalSignature,keyAgreement");
  if (!shape.extendedKeyUsage.empty())
    addExtension(server.get(), issuer, NID_ext_key_usage, shape.extendedKeyUsage.c_str());
  if (!shape.serverNames.empty()) addExtension(server.get(), issuer, NID_subject_alt_name, shape.serverNames.c_str());
  addExtension(server.get(), issuer, NID_subject_key_identifier, "hash");
  if (!shape.selfSigned) addExtension(server.get(), issuer, NID_authority_key_identifier, "keyid:always");
  // SHA-1 applies only to the server certificate; authorities are always signed over SHA-256.
  check(X509_sign(server.get(), issuerKey, shape.sha1 ? EVP_sha1() : EVP_sha256()) > 0, "sign server");

  // The root's PEM is returned even for a self-signed server, whose chain does not lead to it.
  ServerChain chain;
  chain.rootCertificatePem = pemOf(root.get());
  chain.derChain.push_back(derOf(server.get()));
  chain.chainPem = pemOf(server.get());
  chain.serverKeyPem = pemOf(serverKey.get());
  if (intermediate) {
    chain.intermediateCertificatePem = pemOf(intermediate.get());
    // withoutIntermediate drops the intermediate from what the server sends but keeps its PEM, so
    // a test can still give it to the verifier on its own.
    if (!shape.withoutIntermediate) {
      chain.derChain.push_back(derOf(intermediate.get()));
      chain.chainPem += chain.intermediateCertificatePem;
    }
  }
  return chain;
}

// The CA follows the same steps as newAuthority with no issuer; the server certificate here always
// carries serverAuth.
TlsMaterial makeTlsMaterial(const std::string& serverNames) {
  Key caKey(EVP_EC_gen("P-256"));
  check(caKey != nullptr, "CA key");
  Cert ca = newCertificate(caKey.get(), "Backend Simulator Test CA");
  check(X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) == 1, "CA issuer");
  addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  addExtension(ca.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "sign CA");

  Key serverKey(EVP_EC_gen("P-256"));
  check(serverKey != nullptr, "server key");
  // The common name is fixed; the names a client matches come from the subject alternative names
  // added below.
  Cert server = newCertificate(serverKey.get(), "127.0.0.1");
  check(X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) == 1, "server issuer");
  addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyAgreement");
  addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  addExtension(server.get(), ca.get(), NID_subject_alt_name, serverNames.c_str());
  addExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash");
  addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "sign server");

  TlsMaterial material;
  material.caCertificatePem = pemOf(ca.get());
  // The CA follows the server's certificate, so a server loading this file sends the whole chain.
  material.serverCertificatePem = pemOf(server.get()) + material.caCertificatePem;
  material.serverKeyPem = pemOf(serverKey.get());
  return material;
}

}  // namespace backendsim
