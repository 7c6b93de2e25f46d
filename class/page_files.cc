/*
 * Reads the four files the server serves into memory at start, keyed by the path they are served
 * at, each with its content type: live.html at "/" and every other file at "/" followed by its
 * relative name. A file that cannot be opened or read stops the whole load with a runtime_error
 * naming the folder and the file.
 */
#include "class/page_files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "lab/translation.h"

namespace classroom {

std::map<std::string, PageFile> read_page(const std::string& folder) {
  const std::pair<const char*, const char*> files[] = {
      {"live.html", "text/html; charset=utf-8"},
      {"LICENSE", "text/plain; charset=utf-8"},
      {"third_party/chart.js-LICENSE.md", "text/plain; charset=utf-8"},
      {"third_party/kurkle-color-LICENSE.md", "text/plain; charset=utf-8"},
  };
  std::map<std::string, PageFile> page;
  for (const auto& [name, type] : files) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // An ifstream that could not open its file has failbit set, so this check catches a missing
    // file.
    if (!in) {
      throw std::runtime_error(
          lab::filled(lab::translated("the page's folder {1} has no {2} (--page names the folder "
                                      "of the WebAssembly build's page)"),
                      {folder, name}));
    }
    std::string path = "/";
    // Only live.html is served at the root. "LICENSE" is served at "/LICENSE".
    if (name != std::string_view("live.html")) path += name;
    page[path] = {content.str(), type};
  }
  return page;
}

}  // namespace classroom
