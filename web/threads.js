// The module built for threads: the Web Workers its engines use, one for each
// processor the browser reports beyond the page's own thread, at most 15 (each
// holds an instance of the whole module, and a picture has only 391 columns). A
// benchmark may ask for fewer or more within the same bounds (qvWorkersAsked, set
// on the window before the module runs: tests/web/bench.mjs).
// (Plain old JavaScript: emscripten's optimiser here parses no newer syntax.)
var qvPageWorkers = (function () {
  var processors = (typeof navigator === 'object' && navigator.hardwareConcurrency) || 1;
  if (typeof qvWorkersAsked === 'number') processors = qvWorkersAsked + 1;
  return Math.max(0, Math.min(processors, 16) - 1);
})();
// The pool loaded before main: never empty, since emscripten would then never start main.
var qvPagePool = Math.max(1, qvPageWorkers);
// Once the shell has ended, its Web Workers go with it: a module started again
// makes a pool of its own, and each worker left over would hold the old module's
// memory for as long as the page stays open (page.js calls this at Start again).
// Every worker is ended by the browser alone: the module is done with, so nothing of
// its memory needs freeing (which would call into it; emscripten's own way does).
Module['qvEndThreads'] = function () {
  if (typeof PThread !== 'object' || ENVIRONMENT_IS_PTHREAD) return;
  var workers = PThread.unusedWorkers.concat(PThread.runningWorkers);
  for (var t in PThread.pthreads) {
    if (PThread.pthreads[t] && PThread.pthreads[t].worker) workers.push(PThread.pthreads[t].worker);
  }
  for (var i = 0; i < workers.length; ++i) {
    try {
      workers[i].terminate();
    } catch (e) {
      // one already ended
    }
  }
  PThread.unusedWorkers = [];
  PThread.runningWorkers = [];
};
