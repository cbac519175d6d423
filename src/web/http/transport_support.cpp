#include "web/http/transport_support.h"

#include <fmt/format.h>

#include <ctime>

namespace hw::web::transport {

bool IsClientGone(const beast::error_code& ec)
{
    return ec == http::error::end_of_stream || ec == http::error::partial_message || ec == net::error::eof ||
           ec == net::error::connection_reset || ec == net::error::broken_pipe || ec == net::error::operation_aborted ||
           ec == beast::error::timeout || ec == ssl::error::stream_truncated ||
           (ec.category() == net::error::get_ssl_category() &&
            ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == SSL_R_UNEXPECTED_EOF_WHILE_READING);
}

// Spelled out by hand because strftime's names follow the process locale. Kept for the second it
// names: formatting it anew for every small file answer showed in profiles.
const std::string& HttpDate()
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    thread_local std::time_t formattedSecond = -1;
    thread_local std::string formatted;
    const std::time_t now = std::time(nullptr);
    if (now != formattedSecond) {
        std::tm utc{};
        gmtime_r(&now, &utc);
        formatted = fmt::format("{}, {:02} {} {} {:02}:{:02}:{:02} GMT", kDays[utc.tm_wday], utc.tm_mday,
                                kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
        formattedSecond = now;
    }
    return formatted;
}

}  // namespace hw::web::transport
