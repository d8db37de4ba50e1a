// The web build as a capture under node: the same program and data as the
// page, on the virtual clock, writing the picture of each stop as raw RGBA.
//   node --no-experimental-fetch web/node_capture.js DIR OUT T1,T2,... [CLOSE]
// DIR holds zds-web.js, zds-web.wasm, zds-web-data.js and zds-web.data (the
// site web.sh writes); OUT gets NNNNNNN.rgba per tick.
// The show's console lines go to stdout, its reports to stderr.
'use strict';
const fs = require('fs');
const path = require('path');
const [dir, out, at, close] = process.argv.slice(2);
if (!dir || !out || !at) {
  console.error('usage: node_capture.js DIR OUT T1,T2,... [CLOSE]');
  process.exit(2);
}
fs.mkdirSync(out, {recursive: true});
const Module = {
  zdsQuery: 'clock=virtual&at=' + at + (close ? '&close=' + close : ''),
  zdsOut: out,
  arguments: [],
  locateFile: (name) => path.join(path.resolve(dir), name),
};
// Run as the page runs them, the data's loader first, in one scope with
// Module given rather than made by the scripts.
const script = path.resolve(dir, 'zds-web.js');
const source = ['zds-web-data.js', 'zds-web.js'].map((f) => fs.readFileSync(path.join(dir, f), 'utf8')).join('\n');
new Function('Module', 'require', '__dirname', '__filename', source)(Module, require, path.dirname(script), script);
