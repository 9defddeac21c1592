// The module with threads under node: a pool of three workers whatever the machine.
var qvPageWorkers = 3;
