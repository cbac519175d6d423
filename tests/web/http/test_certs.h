// Throwaway certificates for the HTTPS tests, made with the OpenSSL API in a temporary folder.
#pragma once

#include <filesystem>
#include <string>

namespace hw::web::test {

struct TestCertificates {
    std::filesystem::path root;      // self-signed CA certificate
    std::filesystem::path cert;      // server certificate for 127.0.0.1, then the CA: a chain
    std::filesystem::path key;       // the server's private key, encrypted with the pass phrase
    std::filesystem::path otherKey;  // an unencrypted key that belongs to no certificate here
};

// Writes root.pem, cert.pem, key.pem and other.pem into folder. Throws std::runtime_error.
TestCertificates MakeTestCertificates(const std::filesystem::path& folder, const std::string& passPhrase);

}  // namespace hw::web::test
