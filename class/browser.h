#ifndef CLASS_BROWSER_H
#define CLASS_BROWSER_H

#include <functional>
#include <string>

// Opens a link in the browser of the person at this computer: the command
// $BROWSER names where it is set (a list separated by ':', the first that
// starts; %s in it stands for the link, else the link is its argument, as
// sensible-browser reads it), else xdg-open in a desktop session. The link
// goes to the command's arguments, which only this computer's users see.
namespace classroom {

// Whether a browser may be started here: $BROWSER is set, or a desktop
// session's display is.
bool browser_available();

// Starts it with `link`; false, with `why`, when it cannot start.
// `ended(why)` hears, from another thread, of a command that started but
// ended with a failure.
bool open_in_browser(const std::string& link, std::string& why,
                     std::function<void(const std::string&)> ended);

}  // namespace classroom

#endif
