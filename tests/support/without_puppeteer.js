// Preloaded (node --require): a Node that finds no puppeteer-core, as in a
// clone where npm ci has not run; its require fails as Node's own does.
"use strict";

const Module = require("node:module");

const resolve = Module._resolveFilename;
Module._resolveFilename = function(request, ...rest) {
  if (request === "puppeteer-core") {
    const error = new Error(`Cannot find module '${request}'`);
    error.code = "MODULE_NOT_FOUND";
    throw error;
  }
  return resolve.call(this, request, ...rest);
};
