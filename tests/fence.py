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
functions: those go through machine/dos.h and machine/runtime.h. Each crossing
is reported as FILE:LINE: what, and the check fails.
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
FILE_HEADERS = {"fstream", "filesystem", "iostream", "csignal"}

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


def crossings(path, rel):
    with open(path, encoding="utf-8", errors="replace") as f:
        raw = f.read()
    code = code_only(raw)
    found = []
    for number, (line, stripped) in enumerate(zip(raw.split("\n"), code.split("\n")), 1):
        if re.match(r"\s*#\s*include", stripped):
            m = INCLUDE.match(line)
            if m:
                kind, name = m.groups()
                standard = kind == "<" and "/" not in name and "." not in name
                if kind == '"' and not name.startswith(PROJECT + LIBRARIES):
                    found.append((number, f'includes "{name}": project headers are named from the source root'))
                elif kind == "<" and not standard and not name.startswith(LIBRARIES) and name not in COMPILER_HEADERS:
                    found.append((number, f"includes <{name}>: platform headers belong in machine/"))
                elif standard and name in FILE_HEADERS:
                    found.append((number, f"includes <{name}>: files, streams and signals go through machine/"))
            continue
        for m in CALL.finditer(stripped):
            name = m.group(1)
            if name not in FUNCTIONS:
                continue
            # std::remove(first, last, value) is the algorithm, not the file function.
            if name == "remove" and top_level_commas(stripped, m.end() - 1):
                continue
            found.append((number, f"calls {name}: files, the environment and the program's end go through "
                                  "machine/ (dos.h, runtime.h)"))
        for m in WORD.finditer(stripped):
            if m.group(1) in STREAMS:
                found.append((number, f"uses {m.group(1)}: the standard streams go through machine/ (runtime.h)"))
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
    if bad:
        print(f"fence: {bad} crossing(s); only machine/ talks to the operating system (see tests/fence.py)")
        return 1
    return 0


def check_fixture(root):
    """Every line that ends in "// fence: crossing" is reported, and no other."""
    bad = 0
    for path, rel in sources(root, FENCED):
        with open(path, encoding="utf-8") as f:
            marked = {n for n, line in enumerate(f.read().split("\n"), 1) if line.rstrip().endswith("// fence: crossing")}
        reported = {n for n, _ in crossings(path, rel)}
        for n in sorted(marked - reported):
            print(f"{rel}:{n}: a crossing the fence missed")
            bad += 1
        for n in sorted(reported - marked):
            print(f"{rel}:{n}: reported, but allowed")
            bad += 1
        print(f"{rel}: {len(marked & reported)} crossings found as marked")
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--fixture":
        sys.exit(check_fixture(sys.argv[2]))
    if len(sys.argv) == 2:
        sys.exit(check(sys.argv[1]))
    sys.exit(__doc__)
