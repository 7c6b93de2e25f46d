#!/bin/sh
# Copies the page's one library, Chart.js (with @kurkle/color, which its
# bundle holds), from the versions that package-lock.json pins into
# third_party/, with their licences. The build takes them from there, so
# that building the page needs no registry.
set -e
cd "$(dirname "$0")/.."
npm ci --ignore-scripts --no-audit --no-fund
cp node_modules/chart.js/dist/chart.umd.min.js web/third_party/chart.umd.min.js
cp node_modules/chart.js/LICENSE.md web/third_party/chart.js-LICENSE.md
cp node_modules/@kurkle/color/LICENSE web/third_party/kurkle-color-LICENSE.md
