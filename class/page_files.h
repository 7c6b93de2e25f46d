#ifndef CLASS_PAGE_FILES_H
#define CLASS_PAGE_FILES_H

#include <map>
#include <string>

// The page the server serves, read once at the start from the folder the
// WebAssembly build makes (or the one installed): the live class's page at
// "/", and the licences it links to. Nothing else is served.
namespace classroom {

struct PageFile {
  std::string content;
  std::string type;
};

// The files by their path; throws std::runtime_error naming what is
// missing.
std::map<std::string, PageFile> read_page(const std::string& folder);

}  // namespace classroom

#endif
