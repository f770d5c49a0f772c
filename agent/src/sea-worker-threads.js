// node:worker_threads as the binding sees it inside zamrel-agent.exe.
//
// The binding starts its link thread with new Worker(__filename): its own
// file. In a single executable there is no such file (__filename is the
// .exe), so the thread runs the binding's code bundled on its own, kept in
// the executable as the asset link-worker.js, as a script (eval). Everything
// else is node:worker_threads itself.
'use strict';

const threads = require('node:worker_threads');
const sea = require('node:sea');

class Worker extends threads.Worker {
  constructor(file, options = {}) {
    if (sea.isSea() && file === process.execPath) {
      super(sea.getAsset('link-worker.js', 'utf8'), { ...options, eval: true });
    } else {
      super(file, options);
    }
  }
}

module.exports = { ...threads, Worker };
