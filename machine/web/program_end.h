#pragma once
// How a program of the web machine ends: private to machine/. Called by
// machine/web/run_program.cpp around a program's run.
namespace machine::runtime {

// Thrown by Halt and the error stop while a program runs; caught where it was
// started. Its exit handlers have run by then.
struct ProgramEnd {
  int code = 0;
};

void EnterProgram();
void LeaveProgram();

}  // namespace machine::runtime
