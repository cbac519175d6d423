/*
 * Builds the TLS context of the HTTPS listener in fixed steps: protocol limits, certificate chain,
 * private key, then an optional root certificate. The loading helpers change the context they are
 * given and turn a failure into a ServerError that names the file, so the caller gets a configured
 * context or an exception. The key has to follow the certificate, because OpenSSL compares the two
 * while it loads the key.
 */
#include "web/http/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fmt/format.h>

namespace hw::web {

namespace ssl = boost::asio::ssl;

namespace {

void RequireFile(const std::string& path, std::string_view what)
{
    // The error_code overload makes a failed lookup count as "not a regular file" instead of
    // throwing a filesystem_error. A directory is refused here as well.
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        throw ServerError(fmt::format("Could not load the {} {}: the file does not exist.", what, path));
}

void LoadCertificateChain(ssl::context& context, const std::string& certFile)
{
    RequireFile(certFile, "certificate");
    boost::system::error_code ec;
    context.use_certificate_chain_file(certFile, ec);
    if (ec)
        throw ServerError(fmt::format("Could not load the certificate {}: {}.", certFile, ec.message()));
}

// The category is tested first, since the number in an error_code has a meaning only within its
// category. The value is a packed OpenSSL code, from which ERR_GET_REASON takes the reason.
bool IsKeyMismatch(const boost::system::error_code& ec)
{
    return ec.category() == boost::asio::error::get_ssl_category() &&
           ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == X509_R_KEY_VALUES_MISMATCH;
}

void LoadPrivateKey(ssl::context& context, const ListenerOptions& options)
{
    RequireFile(options.keyFile, "private key");
    // The pass phrase is only handed to OpenSSL; it is never logged or echoed in a message.
    const std::string password = options.keyPassword;
    // Must be set before the key file is read, as OpenSSL asks for the pass phrase during that
    // call. The lambda holds its own copy, so the context does not depend on the options staying
    // alive.
    context.set_password_callback([password](std::size_t, ssl::context::password_purpose) { return password; });
    boost::system::error_code ec;
    context.use_private_key_file(options.keyFile, ssl::context::pem, ec);
    if (!ec)
        return;
    if (IsKeyMismatch(ec))
        throw ServerError(fmt::format("Could not load the private key {}: it does not belong to the certificate {}.",
                                      options.keyFile, options.certFile));
    throw ServerError(
        fmt::format("Could not load the private key {}: wrong pass phrase? ({}).", options.keyFile, ec.message()));
}

// An empty path or a missing file is accepted and leaves the context unchanged; a file that exists
// but cannot be loaded throws.
void LoadRootCertificate(ssl::context& context, const std::string& rootFile)
{
    std::error_code exists;
    if (rootFile.empty() || !std::filesystem::exists(rootFile, exists))
        return;
    boost::system::error_code ec;
    context.load_verify_file(rootFile, ec);
    if (ec)
        throw ServerError(fmt::format("Could not load the root certificate {}: {}.", rootFile, ec.message()));
}

// TLS 1.2 suites with forward secrecy and authenticated encryption only (no CBC, no RSA key
// exchange); TLS 1.3 keeps OpenSSL's suites, which are all of that kind.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

void RestrictProtocol(ssl::context& context)
{
    SSL_CTX* native = context.native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    // This call sets the suites up to TLS 1.2 only and returns 1 on success.
    if (SSL_CTX_set_cipher_list(native, kTls12Ciphers) != 1)
        throw ServerError("Could not set the TLS cipher suites.");
    // Our order, not the client's; and no renegotiation a client could start over and over
    // (TLS 1.3 has none anyway).
    SSL_CTX_set_options(native, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
}

}  // namespace

ssl::context MakeTlsContext(const ListenerOptions& options)
{
    ssl::context context(ssl::context::tls_server);
    context.set_options(ssl::context::default_workarounds | ssl::context::no_compression | ssl::context::single_dh_use);
    RestrictProtocol(context);
    LoadCertificateChain(context, options.certFile);
    LoadPrivateKey(context, options);
    LoadRootCertificate(context, options.rootFile);
    // No client certificate is requested, so the root certificate is not used to check clients.
    context.set_verify_mode(ssl::verify_none);
    context.set_verify_depth(2);
    return context;
}

}  // namespace hw::web
