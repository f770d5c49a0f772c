// koffi's native part for zamrel-agent.exe: koffi.node, shipped beside the
// executable (a single executable cannot hold a native module, and writing
// one out to load it would leave code where others might change it).
'use strict';

const path = require('node:path');
const { createRequire } = require('node:module');

module.exports = createRequire(process.execPath)(path.join(path.dirname(process.execPath), 'koffi.node'));
