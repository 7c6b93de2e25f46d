/*
 * Checks the route table against the handlers and against the server's built-in copy of the wire
 * table. The second test parses both the source file at wire_table and wire_json as JSON, so
 * layout and key order don't matter. It then holds every route to the rule that teachers' routes
 * are the board's, and checks a few named routes.
 */
#include "class/routes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "class/test_paths.h"

namespace classroom {
namespace {

TEST(Routes, EveryRouteOfTheTableHasAHandlerAndEveryHandlerARoute) {
  std::vector<std::string> table;
  for (const TableRoute& route : table_routes()) table.push_back(route.name);
  std::sort(table.begin(), table.end());
  // handled_routes() must come back sorted, because only the table's names are sorted here before
  // the comparison.
  EXPECT_EQ(table, handled_routes());
}

TEST(Routes, TheTableBuiltInIsTheSourcesAndSaysWhereEachRouteIs) {
  std::ifstream in(wire_table);
  EXPECT_EQ(nlohmann::json::parse(in), nlohmann::json::parse(wire_json));
  for (const TableRoute& route : table_routes()) {
    // A teacher's route is the board's, and asks for a key; no student's
    // route is the board's.
    if (route.teacher) {
      EXPECT_EQ(route.side, Side::board) << route.name;
    }
    if (route.side == Side::students) {
      EXPECT_FALSE(route.teacher) << route.name;
    }
  }
  const auto routes = table_routes();
  const auto named = [&](const char* name) {
    return *std::find_if(routes.begin(), routes.end(), [&](auto& r) { return r.name == name; });
  };
  EXPECT_EQ(named("verdict").pattern, "/api/classes/([^/]+)/runs/([^/]+)/verdict");
  EXPECT_EQ(named("picture").pattern, "/api/picture");
  EXPECT_EQ(named("teacher_link").side, Side::board);
  EXPECT_FALSE(named("teacher_link").teacher);
  EXPECT_EQ(named("join").side, Side::students);
}

}  // namespace
}  // namespace classroom
