/*
 * Builds a throwaway set of TLS files for tests: a self-signed root, a server certificate signed
 * by it, the server's encrypted private key and an unrelated key. MakeTestCertificates generates
 * everything in memory, then writes it as PEM into the given folder. OpenSSL objects and file
 * handles sit in unique_ptr types, so they are released even when Check throws on a failed step.
 */
#include "test_certs.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace hw::web::test {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct ExtensionFree {
    void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};
struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using File = std::unique_ptr<FILE, FileClose>;

void Check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what + " failed");
}

Key NewKey()
{
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "EVP_EC_gen");
    return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context names issuer and subject, for extension values that are derived from either
    // certificate.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionFree> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    // X509_add_ext stores its own copy, so ext still frees the original; -1 appends at the end.
    Check(ext != nullptr && X509_add_ext(cert, ext.get(), -1) == 1, "X509_add_ext");
}

// A certificate for subjectKey named commonName, signed by issuerKey (itself when issuer is null).
Cert NewCertificate(EVP_PKEY* subjectKey, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial)
{
    Cert cert(X509_new());
    Check(cert != nullptr, "X509_new");
    // Versions are encoded from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starting an hour in the past tolerates small clock differences; the certificate expires 24
    // hours from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    Check(X509_set_pubkey(cert.get(), subjectKey) == 1, "X509_set_pubkey");
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // For a root the signer is the certificate itself, so its subject name must be filled in
    // before it is copied as issuer.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (issuer) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
        // Clients that connect by IP address match it against this entry.
        AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
    } else {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last because the signature covers all the fields above. X509_sign returns the
    // signature length, hence > 0 rather than == 1.
    Check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

File OpenForWriting(const std::filesystem::path& path)
{
    File file(std::fopen(path.c_str(), "wb"));
    Check(file != nullptr, "fopen");
    return file;
}

}  // namespace

TestCertificates MakeTestCertificates(const std::filesystem::path& folder, const std::string& passPhrase)
{
    TestCertificates files{folder / "root.pem", folder / "cert.pem", folder / "key.pem", folder / "other.pem"};
    const Key caKey = NewKey();
    const Cert ca = NewCertificate(caKey.get(), "Hourwise Test CA", nullptr, caKey.get(), 1);
    const Key serverKey = NewKey();
    const Cert server = NewCertificate(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 2);

    // The temporary File closes at the end of this statement, so the data is flushed before the
    // function goes on.
    Check(PEM_write_X509(OpenForWriting(files.root).get(), ca.get()) == 1, "write root.pem");
    {
        // Both certificates go through one handle, server first and then its issuer, the order TLS
        // expects in a chain file. The block closes it.
        const File chain = OpenForWriting(files.cert);
        Check(PEM_write_X509(chain.get(), server.get()) == 1 && PEM_write_X509(chain.get(), ca.get()) == 1,
              "write cert.pem");
    }
    auto* phrase = reinterpret_cast<unsigned char*>(const_cast<char*>(passPhrase.data()));
    Check(PEM_write_PrivateKey(OpenForWriting(files.key).get(), serverKey.get(), EVP_aes_256_cbc(), phrase,
                               static_cast<int>(passPhrase.size()), nullptr, nullptr) == 1,
          "write key.pem");
    // This key matches neither certificate, and with no cipher given it is written unencrypted.
    const Key other = NewKey();
    Check(PEM_write_PrivateKey(OpenForWriting(files.otherKey).get(), other.get(), nullptr, nullptr, 0, nullptr,
                               nullptr) == 1,
          "write other.pem");
    return files;
}

}  // namespace hw::web::test
