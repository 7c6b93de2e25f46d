#!/bin/sh
# Readies Wine for the tests of a Windows build: the prefix $WINEPREFIX, and
# a persistent wine server, started before any test and outside any faked
# clock (a stopped clock hangs Wine's start-up).
#     wine_start.sh WINE_DIR     WINE_DIR holds wine64 and wineserver
set -e
mkdir -p "$WINEPREFIX"
"$1/wineserver" -k 2>/dev/null || true # a server left by an interrupted run
"$1/wineserver" -p >/dev/null 2>&1 # holds no pipe of the caller open
"$1/wine64" wineboot --init >/dev/null 2>&1
