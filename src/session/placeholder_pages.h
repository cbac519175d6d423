#pragma once
// Stand-ins for the pages still to be built (data manager) and for the pages of the modules
// above this one until they register theirs (the timesheet page, the record editors and the
// employee account page, which the admin module registers): each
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
