// The Node test files' side of checks.py: a file whose tool is missing ends
// at once with a line naming it and status 77, which CTest counts as
// skipped; under REQUIRE_ALL_CHECKS=1 a skip is a failure (status 1). Such
// a file runs as `node FILE`: `node --test` would report the status of the
// file's process, any but 0, as a failed test.
"use strict";

const SKIPPED = 77;  // the tests' SKIP_RETURN_CODE in CTest

function skip(reason) {
  process.stderr.write(`skipped: ${reason}\n`);
  if (process.env.REQUIRE_ALL_CHECKS === "1") {
    process.stderr.write("REQUIRE_ALL_CHECKS=1: a skipped check fails\n");
    process.exit(1);
  }
  process.exit(SKIPPED);
}

module.exports = {skip};
