// An empty C++ program of the same build as the engines: what starting any program
// costs here, for engine_bench_make to set the engines' start-up against.
int main() { return 0; }
