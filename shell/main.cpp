// QUORVELIXAN: the shell, an explorer of Julia and Mandelbrot sets.
#include "shell/commands.h"

int main() { shell::RunShell(); }
