// Under node the module's environment starts empty: copy node's into it before main,
// so that a test's switches (QV_ENGINE_DIFF_VIEWS, QV_ENGINE_DIFF_SEED) reach it.
// (Plain old JavaScript: emscripten's optimiser here parses no newer syntax.)
Module['preRun'] = [].concat(Module['preRun'] || [], function () {
  for (var name in process.env) ENV[name] = process.env[name];
});
