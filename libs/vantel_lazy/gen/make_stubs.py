#!/usr/bin/env python3
"""Writes the entry points of one shared library as stubs opened on first call.

  make_stubs.py --name NAME --needed-for TEXT [--soname SONAME] [--pointer-variables]
                --out FILE.cpp LIBRARY

Every function LIBRARY exports under its default version becomes a hidden symbol of that name:
a jump through a table slot that starts empty; the first call through an empty slot opens the
library (vantel_lazy_resolve) and fills it. With --pointer-variables, the exported 8-byte data
objects are taken for function pointers (libepoxy's GL entry points are such variables): each
becomes a hidden variable of that name pointing at a stub that calls through the library's own
variable, which the library may rewrite after its first use.
"""
import argparse
import re
import struct
import sys

SHT_DYNAMIC = 6
SHT_DYNSYM = 11
SHT_GNU_VERSYM = 0x6FFFFFFF
DT_SONAME = 14
STB_GLOBAL = 1
STT_OBJECT, STT_FUNC, STT_GNU_IFUNC = 1, 2, 10
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


def cstring(data, at):
    return data[at : data.index(b"\0", at)].decode()


def read_exports(path):
    """(soname, functions, pointer-sized data objects) that `path` exports."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        sys.exit(f"{path} is not a 64-bit little-endian ELF file")
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum = struct.unpack_from("<HH", data, 0x3A)
    sections = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize) for i in range(shnum)]

    def body(s):
        return data[s[4] : s[4] + s[5]]

    dynsym = next((s for s in sections if s[1] == SHT_DYNSYM), None)
    if dynsym is None:
        sys.exit(f"{path} has no dynamic symbol table")
    strtab = body(sections[dynsym[6]])
    versym = next((body(s) for s in sections if s[1] == SHT_GNU_VERSYM), None)
    soname = None
    for s in sections:
        if s[1] != SHT_DYNAMIC:
            continue
        names = body(sections[s[6]])
        for off in range(0, s[5], 16):
            tag, val = struct.unpack_from("<qQ", data, s[4] + off)
            if tag == DT_SONAME:
                soname = cstring(names, val)
    functions, variables = set(), set()
    table = body(dynsym)
    for i in range(len(table) // 24):
        st_name, info, other, shndx, _value, size = struct.unpack_from("<IBBHQQ", table, i * 24)
        if shndx == 0 or info >> 4 != STB_GLOBAL or other & 3 != 0:
            continue
        # A hidden version is an old one kept for programs linked against it.
        if versym is not None and struct.unpack_from("<H", versym, i * 2)[0] & 0x8000:
            continue
        name = cstring(strtab, st_name)
        # The start-up and close-down sections' own entries: every executable has its own.
        if not IDENTIFIER.match(name) or name in ("_init", "_fini"):
            continue
        kind = info & 0xF
        if kind in (STT_FUNC, STT_GNU_IFUNC):
            functions.add(name)
        elif kind == STT_OBJECT and size == 8:
            variables.add(name)
    return soname, sorted(functions), sorted(variables)


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write(out, name, needed_for, soname, functions, variables, source):
    ident = re.sub(r"[^A-Za-z0-9_]", "_", name)
    slots = f"vantel_lazy_slots_{ident}"
    library = f"vantel_lazy_library_{ident}"
    enter = f"vantel_lazy_enter_{ident}"
    entries = functions + variables
    lines = [
        f"// Made by libs/vantel_lazy/gen/make_stubs.py from {source}; not to be edited.",
        '#include "vantel_lazy/lazy.hpp"',
        "",
    ]
    if not entries:
        lines.append("// The library exports nothing the stubs can stand for.")
        out.write("\n".join(lines) + "\n")
        return
    offsets, at = [], 0
    for e in entries:
        offsets.append(at)
        at += len(e) + 1
    lines += [
        "namespace {",
        "constexpr char kNames[] =",
        *[f'    "{e}\\0"' for e in entries],
        "    ;",
        "constexpr std::uint32_t kOffsets[] = {",
        *[f"    {o}," for o in offsets],
        "};",
        "}  // namespace",
        "",
        'extern "C" {',
        f'__attribute__((visibility("hidden"))) void* {slots}[{len(entries)}];',
        f'__attribute__((visibility("hidden"))) vantel_lazy::Library {library}{{',
        f"    .name = {c_string(name)},",
        f"    .soname = {c_string(soname)},",
        f"    .needed_for = {c_string(needed_for)},",
        "    .names = kNames,",
        "    .offsets = kOffsets,",
        f"    .functions = {len(functions)},",
        f"    .count = {len(entries)},",
        f"    .slots = {slots},",
        "    .handle = {},",
        "    .opening = {},",
        "};",
        "}",
        "",
        "// The arguments' registers are kept across the opening, so a stub stands for a function",
        "// of any signature, variadic ones too; %r11 is free at every call.",
        'asm(R"(',
        '    .pushsection .text, "ax", @progbits',
        f"    .type {enter}, @function",
        f"{enter}:",
        "    .cfi_startproc",
        "    subq $200, %rsp",
        "    .cfi_adjust_cfa_offset 200",
        "    movq %rdi, 0(%rsp)",
        "    movq %rsi, 8(%rsp)",
        "    movq %rdx, 16(%rsp)",
        "    movq %rcx, 24(%rsp)",
        "    movq %r8, 32(%rsp)",
        "    movq %r9, 40(%rsp)",
        "    movq %rax, 48(%rsp)",
        *[f"    movaps %xmm{k}, {64 + 16 * k}(%rsp)" for k in range(8)],
        f"    leaq {library}(%rip), %rdi",
        "    movl %r11d, %esi",
        "    call vantel_lazy_resolve@PLT",
        "    movq %rax, %r11",
        "    movq 0(%rsp), %rdi",
        "    movq 8(%rsp), %rsi",
        "    movq 16(%rsp), %rdx",
        "    movq 24(%rsp), %rcx",
        "    movq 32(%rsp), %r8",
        "    movq 40(%rsp), %r9",
        "    movq 48(%rsp), %rax",
        *[f"    movaps {64 + 16 * k}(%rsp), %xmm{k}" for k in range(8)],
        "    addq $200, %rsp",
        "    .cfi_adjust_cfa_offset -200",
        "    jmpq *%r11",
        "    .cfi_endproc",
        f"    .size {enter}, .-{enter}",
    ]
    for i, e in enumerate(entries):
        variable = i >= len(functions)
        label = f".Lvantel_lazy_call_{ident}_{i}" if variable else e
        if variable:
            lines += [
                '    .pushsection .data, "aw", @progbits',
                "    .p2align 3",
                f"    .globl {e}",
                f"    .hidden {e}",
                f"    .type {e}, @object",
                f"    .size {e}, 8",
                f"{e}:",
                f"    .quad {label}",
                "    .popsection",
            ]
        else:
            lines += [
                f"    .globl {e}",
                f"    .hidden {e}",
                f"    .type {e}, @function",
            ]
        lines += [
            "    .p2align 4",
            f"{label}:",
            "    .cfi_startproc",
            "    endbr64",
            f"    movq {slots}+{8 * i}(%rip), %r11",
            "    testq %r11, %r11",
            "    jz 1f",
            "    jmpq *(%r11)" if variable else "    jmpq *%r11",
            f"1:  movl ${i}, %r11d",
            f"    jmp {enter}",
            "    .cfi_endproc",
        ]
        if not variable:
            lines.append(f"    .size {e}, .-{e}")
    lines += ["    .popsection", ')");', ""]
    out.write("\n".join(lines))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--name", required=True)
    p.add_argument("--needed-for", required=True)
    p.add_argument("--soname")
    p.add_argument("--pointer-variables", action="store_true")
    p.add_argument("--out", required=True)
    p.add_argument("library")
    a = p.parse_args()
    soname, functions, variables = read_exports(a.library)
    soname = a.soname or soname
    if not soname:
        sys.exit(f"{a.library} names no SONAME: give one with --soname")
    if not a.pointer_variables:
        variables = []
    with open(a.out, "w") as out:
        write(out, a.name, a.needed_for, soname, functions, variables, a.library)


if __name__ == "__main__":
    main()
