// The module built for threads: its pool of Web Workers, loaded before main, one
// for each processor the browser reports beyond the page's own thread, at most 15
// (each holds an instance of the whole module, and a picture has only 391 columns).
// (Plain old JavaScript: emscripten's optimiser here parses no newer syntax.)
var qvPageWorkers = Math.max(0, Math.min((typeof navigator === 'object' && navigator.hardwareConcurrency) || 1, 16) - 1);
