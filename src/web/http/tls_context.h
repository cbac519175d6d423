// The TLS settings of the HTTPS listener, kept apart from the Beast code to keep builds short.
#pragma once

#include "web/http/http_server.h"

#include <boost/asio/ssl/context.hpp>

namespace hw::web {

// A TLS 1.2+ server context with the certificate chain, the private key (opened with
// options.keyPassword) and, when the file exists, the root certificate. Clients are not asked
// for certificates. Throws ServerError naming the file that could not be used.
boost::asio::ssl::context MakeTlsContext(const ListenerOptions& options);

}  // namespace hw::web
