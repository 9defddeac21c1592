// The page's half of the web machine, as much of it as a test under node needs:
// nothing is shown and nothing comes in.
globalThis.QV = {
  takeEvents: () => 0,
  blit() {}, cursor() {}, graphics() {}, tone() {}, ended() {}, program() {},
  holding: () => false,
  yieldTurn: () => Promise.resolve(),
};
