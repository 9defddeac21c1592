#!/usr/bin/env python3
"""The fence around machine/: only it talks to the operating system.

Usage: fence.py SOURCE_ROOT            checks shell/, engine/ and common/
       fence.py --fixture FOLDER       checks FOLDER's files against the lines
                                       they mark as crossings (the fence's own test)

A file of shell/, engine/ or common/ may include
the C++ standard library, the project's own headers (rooted at the source root)
and the libraries listed in LIBRARIES; anything else (SDL, POSIX, X11, Linux or
emscripten headers) belongs in machine/. It may not include the standard headers that reach files and
streams, nor call the C library's file, stream, environment, exit or command
functions: those go through machine/dos.h and machine/runtime.h. Nor may it
include machine's private headers: those of a host's folder (machine/linux/,
machine/web/) and the shared ones that only machine/ itself calls. Within
machine/, only the window's file includes SDL. Each crossing is reported as
FILE:LINE: what; use instead, and the check fails.
"""
import os
import re
import sys

FENCED = ("shell", "engine", "common")
PROJECT = ("machine/", "shell/", "engine/", "common/")
LIBRARIES = ("hwy/",)  # Highway for the fast path
# The compiler's own view of the processor (not the operating system): the fast path
# asks it which instruction sets it may use.
COMPILER_HEADERS = {"cpuid.h"}

# Beside each forbidden thing, what to use instead (as a forbidden-names header
# would say it).
FILE_HEADERS = {
    "fstream": "machine/dos.h (OpenRead, Create, Read, Write, TextFile)",
    "filesystem": "machine/dos.h (FindFirst, GetInfo, ResolveName, Rename, Erase)",
    "iostream": "machine/console.h (Write) for the screen, machine/runtime.h (ReportError) for an error line",
    "csignal": "machine/runtime.h (ExitProc): the machine turns the signals that end a program into its end",
}
PLATFORM_HEADERS = {
    "stdio.h": "<cstdio> for formatting, machine/dos.h for files",
    "stdlib.h": "<cstdlib>",
    "string.h": "<cstring>",
    "math.h": "<cmath>",
    "unistd.h": "machine/dos.h (files, directory search, GetInfo)",
    "fcntl.h": "machine/dos.h (files, directory search, GetInfo)",
    "dirent.h": "machine/dos.h (FindFirst, FindNext)",
    "sys/stat.h": "machine/dos.h (GetInfo, IsReadOnly)",
    "sys/time.h": "machine/clock.h",
    "time.h": "machine/clock.h",
    "pthread.h": "machine/workers.h",
    "sched.h": "machine/processors.h",
    "signal.h": "machine/runtime.h (ExitProc): the machine turns the signals that end a program into its end",
    "sys/mman.h": "machine/adapter.h (the shared screen)",
}
PLATFORM_ADVICE = "a service declared in a machine/ header and built in each host's folder (machine/linux/, machine/web/, machine/windows/)"
SDL_ADVICE = ("machine/graph.h to draw, machine/console.h and machine/mouse.h for input; "
              "only the window (machine/linux/display_window.cpp) includes SDL")
WINDOW_FILE = "machine/linux/display_window.cpp"
WINDOW_ADVICE = "the window's backend through machine/linux/backends.h"

# machine's private headers: each host's folder, and the shared headers that only
# machine/ itself calls.
HOST_FOLDERS = ("machine/linux/", "machine/web/", "machine/windows/")
HOST_NAMES = {"machine/linux/": "the Linux machine", "machine/web/": "the page's machine",
              "machine/windows/": "the Windows machine"}
DISPLAY_ADVICE = "machine/graph.h and machine/console.h, which present the screen and poll the input"
PRIVATE_HEADERS = {
    "machine/display.h": DISPLAY_ADVICE,
    "machine/runtime_end.h": "machine/runtime.h (Halt, RunError)",
    "machine/dos_host.h": "machine/dos.h",
    "machine/host.h": "machine/console.h, machine/clock.h and machine/extended_float.h",
    "machine/linux/backends.h": DISPLAY_ADVICE,
    "machine/linux/signals.h": "machine/runtime.h (ExitProc): the machine turns the signals that end a program into its end",
    "machine/linux/script.h": "a script named by QUORVELIXAN_SCRIPT, which the headless machine reads itself",
    "machine/linux/record.h": "QUORVELIXAN_RECORD, which the window reads itself",
    "machine/linux/screen_image.h": "machine/adapter.h (the pages and the palette registers)",
    "machine/linux/sharp_scale.h": "machine/adapter.h; scaling the page is the window's own business",
    "machine/linux/window_frame.h": "machine/adapter.h; what a window shows is the window's own business",
    "machine/web/turn.h": "machine/console.h (Delay, KeyPressed) and machine/graph.h: every wait of those gives the browser its turn",
    "machine/web/programs.h": "machine/run_program.h (RunProgram)",
    "machine/web/program_end.h": "machine/runtime.h (Halt, RunError)",
}
PRIVATE_ADVICE = "the shared header in machine/ that it serves"

FUNCTIONS = {
    # files and the standard streams
    "fopen", "freopen", "fdopen", "fclose", "fflush", "fread", "fwrite", "fgetc", "fgets", "getc",
    "getchar", "gets", "fputc", "fputs", "putc", "putchar", "puts", "printf", "fprintf", "vprintf",
    "vfprintf", "scanf", "fscanf", "vscanf", "vfscanf", "perror", "fseek", "fseeko", "ftell", "ftello",
    "rewind", "fgetpos", "fsetpos", "feof", "ferror", "clearerr", "setbuf", "setvbuf", "tmpfile",
    "tmpnam", "remove", "rename", "fileno", "popen", "pclose",
    # the environment
    "getenv", "secure_getenv", "setenv", "unsetenv", "putenv", "clearenv",
    # the end of the program, and other programs
    "exit", "_exit", "_Exit", "quick_exit", "abort", "atexit", "at_quick_exit", "system",
}
STREAMS = {"stdin", "stdout", "stderr"}
OUTPUT_ADVICE = "machine/console.h (Write) for the screen, machine/runtime.h (ReportError) for an error line"
FILE_ADVICE = "machine/dos.h (OpenRead, Create, Read, Write, Close)"
WRITE_ADVICE = "machine/dos.h (Write) for a file, machine/runtime.h (ReportError) for an error line"
FUNCTION_ADVICE = {
    **{name: FILE_ADVICE for name in FUNCTIONS},
    **{name: WRITE_ADVICE for name in ("fprintf", "vfprintf", "fputs", "fputc", "putc", "fwrite", "fflush")},
    **{name: OUTPUT_ADVICE for name in ("printf", "vprintf", "puts", "putchar", "perror")},
    **{name: "machine/console.h (ReadKey)" for name in ("getchar", "gets", "scanf", "vscanf")},
    "remove": "machine/dos.h (Erase)",
    "rename": "machine/dos.h (Rename)",
    "tmpfile": "machine/dos.h (CreateNew)",
    "tmpnam": "machine/dos.h (CreateNew)",
    **{name: "machine/run_program.h (RunProgram)" for name in ("popen", "pclose", "system")},
    **{name: "a service of machine/ that reads what you need: the environment is the machine's alone"
       for name in ("getenv", "secure_getenv", "setenv", "unsetenv", "putenv", "clearenv")},
    **{name: "machine/runtime.h (Halt, or RunError for an error stop)"
       for name in ("exit", "_exit", "_Exit", "quick_exit", "abort")},
    **{name: "machine/runtime.h (ExitProc, the exit-handler chain)" for name in ("atexit", "at_quick_exit")},
}

CALL = re.compile(r"(?<![\w.>:])(?:(?:std)?::)?([A-Za-z_]\w*)\s*\(")
WORD = re.compile(r"(?<![\w.>:])(?:(?:std)?::)?([A-Za-z_]\w*)\b")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def code_only(text):
    """The text with comments and the insides of literals blanked, lines kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and text.startswith('R"', i) and not (i and (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delim = text[i + 2:open_paren]
            end = text.find(")" + delim + '"', open_paren)
            end = n if end < 0 else end + len(delim) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:end]))
            i = end
        elif c == "'" and re.search(r"\b(0[xX][0-9a-fA-F']*|[0-9][0-9']*)$", text[max(0, i - 40):i]):
            out.append(c)  # a digit separator, 1'000
            i += 1
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def top_level_commas(code, start):
    """Whether the call whose "(" is at start has more than one argument."""
    depth = 0
    for c in code[start:]:
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                return False
        elif c == "," and depth == 1:
            return True
    return False


def include_crossing(kind, name):
    """What is wrong with an include of a fenced file, and what to use instead; or None."""
    spelled = f'"{name}"' if kind == '"' else f"<{name}>"
    standard = kind == "<" and "/" not in name and "." not in name
    if name.startswith(("SDL", "SDL2/")):
        return f"includes {spelled}: SDL is the window's; use {SDL_ADVICE}"
    if kind == '"' and (name in PRIVATE_HEADERS or name.startswith(HOST_FOLDERS)):
        owner = next((f"{HOST_NAMES[h]} ({h})" for h in HOST_FOLDERS if name.startswith(h)), "machine/")
        return f'includes "{name}": private to {owner}; use {PRIVATE_HEADERS.get(name, PRIVATE_ADVICE)}'
    if kind == '"' and not name.startswith(PROJECT + LIBRARIES):
        return (f'includes "{name}": project headers are named from the source root; use "machine/...", '
                f'"shell/...", "engine/..." or "common/..."')
    if kind == "<" and not standard and not name.startswith(LIBRARIES) and name not in COMPILER_HEADERS:
        return f"includes <{name}>: platform headers belong in machine/; use {PLATFORM_HEADERS.get(name, PLATFORM_ADVICE)}"
    if standard and name in FILE_HEADERS:
        return f"includes <{name}>: files, streams and signals go through machine/; use {FILE_HEADERS[name]}"
    return None


def machine_include_crossing(rel, kind, name):
    """machine/ may include what it likes, but only the window's file includes SDL."""
    if name.startswith(("SDL", "SDL2/")) and rel != WINDOW_FILE:
        spelled = f'"{name}"' if kind == '"' else f"<{name}>"
        return f"includes {spelled}: only {WINDOW_FILE} includes SDL; use {WINDOW_ADVICE}"
    return None


def crossings(path, rel):
    with open(path, encoding="utf-8", errors="replace") as f:
        raw = f.read()
    code = code_only(raw)
    fenced = rel.split("/")[0] in FENCED
    found = []
    for number, (line, stripped) in enumerate(zip(raw.split("\n"), code.split("\n")), 1):
        if re.match(r"\s*#\s*include", stripped):
            m = INCLUDE.match(line)
            if m:
                kind, name = m.groups()
                what = include_crossing(kind, name) if fenced else machine_include_crossing(rel, kind, name)
                if what:
                    found.append((number, what))
            continue
        if not fenced:
            continue
        for m in CALL.finditer(stripped):
            name = m.group(1)
            if name not in FUNCTIONS:
                continue
            # std::remove(first, last, value) is the algorithm, not the file function.
            if name == "remove" and top_level_commas(stripped, m.end() - 1):
                continue
            found.append((number, f"calls {name}: files, the environment and the program's end go through "
                                  f"machine/; use {FUNCTION_ADVICE[name]}"))
        for m in WORD.finditer(stripped):
            if m.group(1) in STREAMS:
                found.append((number, f"uses {m.group(1)}: the standard streams go through machine/; use {OUTPUT_ADVICE}"))
    return found


def sources(root, folders):
    for folder in folders:
        for top, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".cpp", ".h", ".c", ".cc", ".hpp")):
                    path = os.path.join(top, name)
                    yield path, os.path.relpath(path, root).replace(os.sep, "/")


def check(root):
    bad = 0
    for path, rel in sources(root, FENCED):
        for number, what in crossings(path, rel):
            print(f"{rel}:{number}: {what}")
            bad += 1
    # In machine/ only the SDL rule holds.
    for path, rel in sources(root, ("machine",)):
        for number, what in crossings(path, rel):
            print(f"{rel}:{number}: {what}")
            bad += 1
    if bad:
        print(f"fence: {bad} crossing(s); only machine/ talks to the operating system (see tests/fence.py)")
        return 1
    return 0


MARK = re.compile(r"// fence: crossing(?: use (.+?))?\s*$")


def check_fixture(root):
    """Every line that ends in "// fence: crossing" is reported, and no other; where the
    mark goes on "use X", the report says to use X instead."""
    bad = 0
    for path, rel in sources(root, FENCED + ("machine",)):
        with open(path, encoding="utf-8") as f:
            marks = {n: m.group(1) for n, line in enumerate(f.read().split("\n"), 1) if (m := MARK.search(line))}
        reported = {}
        for n, what in crossings(path, rel):
            reported.setdefault(n, []).append(what)
        for n in sorted(marks.keys() - reported.keys()):
            print(f"{rel}:{n}: a crossing the fence missed")
            bad += 1
        for n in sorted(reported.keys() - marks.keys()):
            print(f"{rel}:{n}: reported, but allowed")
            bad += 1
        for n in sorted(marks.keys() & reported.keys()):
            if marks[n] and not any(f"; use {marks[n]}" in what for what in reported[n]):
                print(f"{rel}:{n}: reported as \"{'; '.join(reported[n])}\", which does not say to use {marks[n]}")
                bad += 1
        print(f"{rel}: {len(marks.keys() & reported.keys())} crossings found as marked")
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--fixture":
        sys.exit(check_fixture(sys.argv[2]))
    if len(sys.argv) == 2:
        sys.exit(check(sys.argv[1]))
    sys.exit(__doc__)
