#pragma once
// The last step of every end of a program, after its exit handlers: private to
// machine/. A process ends here; the web machine ends a program of its module.
namespace machine::runtime {

[[noreturn]] void EndProgram(int code);

}  // namespace machine::runtime
