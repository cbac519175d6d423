#pragma once
// Stand-ins for the pages still to be built (reports, data manager, billing, the record editors
// and the employee account page, and the timesheet page until its module registers it): each
// shows its title, its way back (a button bar, or an OK button to the timesheet page), its help
// and a line saying that the page comes in a later version.
#include "session/app_page.h"
#include "session/navigation.h"
#include "web/page.h"
#include "web/web_session.h"

namespace hw {

class PlaceholderPage : public AppPage {
public:
    // Throws std::invalid_argument for the kinds that are not stand-ins (login, configuration).
    PlaceholderPage(web::WebSession& session, PageKind kind);
};

// Registers a PlaceholderPage as the stand-in of every kind it stands in for; a page registered
// for the kind wins over it whatever the order.
void RegisterPlaceholderPages();

}  // namespace hw
