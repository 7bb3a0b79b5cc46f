#!/usr/bin/env python3
"""Generates the engine's forwarding facades from one table per facade.

Most functions of the public API (VMBL_*), the middle layer (VMMID_*), the
kernel facade (MEK_*) and the data-layer facades pass their arguments
unchanged to exactly one function and return its result. Each facade lists
them in a table (a .tbl file), one row per function:

    name | result | parameters | target | owner

  name        the facade function, or "-" for a row that only declares a
              function the module's own code calls (and fakes it)
  result      its C result type (the target's too)
  parameters  a C parameter list with names, or "void"
  target      the function it forwards to
  owner       who implements the target: a fake module name (map, location,
              route, guide, speech, poi, traffic, userdata, graphics, data,
              frame_pending, ...) while that module is not built, "frame" for
              targets built into the engine frame with their own header, or
              "-" for targets declared and faked by hand elsewhere

Directives: "@include <header>" adds an include to the generated header (for
types the parameters use); "@pointer TYPE" marks a typedef that is a
pointer (function-pointer types), so that tests pass it a distinct address.
Lines starting with "#" are comments.

Outputs, for a table NAME.tbl, in the output folder:
  NAME.h              declarations of the facade functions (C linkage)
  NAME_targets.h      declarations of every target of the table
  NAME.cpp            the facade functions' one-line bodies
and, over all tables, for each owner given with --owners:
  fakes_OWNER.cpp     recording fakes of that owner's targets (each once)
  NAME_cases.inc      one test case per faked row: call the facade with
                      distinct arguments, expect the target with the same
                      arguments and its result back
"""

import argparse
import os
import re
import sys

INT_TYPES = {
    "int8_t", "uint8_t", "int16_t", "uint16_t", "int32_t", "uint32_t",
    "int64_t", "uint64_t", "int", "unsigned", "GCHAR", "size_t",
}
FLOAT_TYPES = {"float", "double"}


class Param:
    def __init__(self, ctype, name):
        self.ctype = ctype
        self.name = name


class Row:
    def __init__(self, name, result, params, target, owner, line):
        self.name = name
        self.result = result
        self.params = params
        self.target = target
        self.owner = owner
        self.line = line


def fail(path, line, message):
    sys.stderr.write(f"{path}:{line}: {message}\n")
    sys.exit(1)


def parse_params(text, path, line):
    text = text.strip()
    if text == "void" or text == "":
        return []
    params = []
    for piece in text.split(","):
        piece = piece.strip()
        m = re.match(r"^(.*?)([A-Za-z_][A-Za-z_0-9]*)\s*(\[\s*\d*\s*\])?$", piece)
        if not m or not m.group(1).strip():
            fail(path, line, f"cannot read parameter '{piece}'")
        ctype = m.group(1).strip()
        if m.group(3):
            ctype += " *"
        params.append(Param(ctype, m.group(2)))
    return params


def parse_table(path):
    rows, includes, pointer_types = [], [], set()
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = raw.strip()
            if not text or text.startswith("#"):
                continue
            if text.startswith("@include "):
                includes.append(text.split(None, 1)[1])
                continue
            if text.startswith("@pointer "):
                pointer_types.update(text.split()[1:])
                continue
            cells = [c.strip() for c in text.split("|")]
            if len(cells) != 5:
                fail(path, number, "a row needs 5 cells: name | result | parameters | target | owner")
            name, result, params, target, owner = cells
            rows.append(Row(name, result, parse_params(params, path, number), target, owner, number))
    names = set()
    for row in rows:
        if row.name == "-":
            continue
        if row.name in names:
            fail(path, row.line, f"{row.name} listed twice")
        names.add(row.name)
    return rows, includes, pointer_types


def param_list(params):
    return ", ".join(f"{p.ctype} {p.name}" for p in params) or "void"


def arg_list(params):
    return ", ".join(p.name for p in params)


def kind_of(ctype, pointer_types):
    base = ctype.replace("const", "").strip()
    if "*" in base or base in pointer_types:
        return "pointer"
    if base in FLOAT_TYPES:
        return "float"
    if base in INT_TYPES:
        return "int"
    return "int"  # enumerations and other integer typedefs


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def records_of(rows):
    """Record types passed by pointer: declared here, defined by their modules."""
    found = set()
    for r in rows:
        for text in [p.ctype for p in r.params] + [r.result]:
            found.update(re.findall(r"\b(tag[A-Za-z0-9_]+)\s*\*", text))
    return "".join(f"typedef struct {t} {t};\n" for t in sorted(found))


def banner(table):
    return f"// Generated by tools/facadegen from {os.path.basename(table)}; do not edit.\n"


def generate_table(table, rows, includes, pointer_types, outdir):
    stem = os.path.splitext(os.path.basename(table))[0]
    include_lines = "".join(f"#include {inc}\n" for inc in includes)
    forward = records_of(rows)

    guard = f"NAVI_GENERATED_{stem.upper()}_TARGETS_H"
    targets = [banner(table), f"#ifndef {guard}\n#define {guard}\n\n",
               '#include "Engine/frame/api/gtypes.h"\n', include_lines, "\nGEXTERN_C_BEGIN\n\n", forward, "\n"]
    declared = set()
    for row in rows:
        if row.owner != "-" and row.target not in declared:
            declared.add(row.target)
            targets.append(f"{row.result} {row.target}({param_list(row.params)});\n")
    targets.append("\nGEXTERN_C_END\n\n#endif\n")
    write_if_changed(os.path.join(outdir, stem + "_targets.h"), "".join(targets))

    facades = [r for r in rows if r.name != "-"]
    guard = f"NAVI_GENERATED_{stem.upper()}_H"
    header = [banner(table), f"#ifndef {guard}\n#define {guard}\n\n",
              '#include "Engine/frame/api/gtypes.h"\n', include_lines, "\nGEXTERN_C_BEGIN\n\n", forward, "\n"]
    for row in facades:
        header.append(f"{row.result} {row.name}({param_list(row.params)});\n")
    header.append("\nGEXTERN_C_END\n\n#endif\n")
    write_if_changed(os.path.join(outdir, stem + ".h"), "".join(header))

    body = [banner(table), f'#include "{stem}.h"\n', f'#include "{stem}_targets.h"\n\n']
    for row in facades:
        call = f"{row.target}({arg_list(row.params)})"
        statement = f"{call};" if row.result == "void" else f"return {call};"
        body.append(f"{row.result} {row.name}({param_list(row.params)}) {{ {statement} }}\n")
    write_if_changed(os.path.join(outdir, stem + ".cpp"), "".join(body))

    cases = [banner(table)]
    for row in facades:
        if row.owner == "frame":
            continue  # a real target: tested with its own module
        args, expected = [], []
        for index, p in enumerate(row.params):
            kind = kind_of(p.ctype, pointer_types)
            if kind == "pointer":
                args.append(f"reinterpret_cast<{p.ctype}>(&slots[{index}])")
                expected.append(f"navi::fake::argValue(static_cast<const void *>(&slots[{index}]))")
            elif kind == "float":
                args.append(f"static_cast<{p.ctype}>({index}.5)")
                expected.append(f"navi::fake::argValue(static_cast<double>({index}.5))")
            else:
                args.append(f"static_cast<{p.ctype}>({index + 11})")
                expected.append(f"navi::fake::argValue(static_cast<int64_t>({index + 11}))")
        call = f"{row.name}({', '.join(args)})"
        if row.result == "void":
            invoke = f"{call}; return 0;"
        elif "*" in row.result:
            invoke = f"return static_cast<int64_t>(reinterpret_cast<intptr_t>({call}));"
        else:
            invoke = f"return static_cast<int64_t>({call});"
        # A hand-written fake ("-") has behaviour of its own: only the call is checked.
        returns = "false" if row.result == "void" or row.owner == "-" else "true"
        checks_args = "false" if row.owner == "-" else "true"
        cases.append(
            f'FORWARD_CASE("{row.name}", "{row.target}", {returns}, {checks_args}, '
            f"([&]() -> int64_t {{ {invoke} }}), ({{{', '.join(expected)}}}))\n")
    write_if_changed(os.path.join(outdir, stem + "_cases.inc"), "".join(cases))


def generate_fakes(tables, owners, outdir):
    """One recording fake per target of each fake owner, over all tables."""
    signatures, files = {}, {owner: [] for owner in owners}
    for table, rows in tables:
        stem = os.path.splitext(os.path.basename(table))[0]
        for row in rows:
            if row.owner in ("frame", "-"):
                continue
            if row.owner not in files:
                fail(table, row.line, f"unknown owner '{row.owner}' (known: {', '.join(owners)})")
            signature = (row.result, param_list(row.params), row.owner)
            if row.target in signatures:
                if signatures[row.target] != signature:
                    fail(table, row.line, f"{row.target} is declared differently in another row or table")
                continue
            signatures[row.target] = signature
            values = ", ".join(f"argValue({p.name})" for p in row.params)
            record = f'navi::fake::record("{row.target}", {{{values}}})'
            if row.result == "void":
                text = f"{record};"
            elif "*" in row.result:
                text = f"return reinterpret_cast<{row.result}>(static_cast<intptr_t>({record}));"
            else:
                text = f"return static_cast<{row.result}>({record});"
            files[row.owner].append((stem, f'extern "C" {row.result} {row.target}({param_list(row.params)}) {{ {text} }}\n'))
    for owner, entries in files.items():
        stems = sorted({stem for stem, _ in entries})
        text = ["// Generated by tools/facadegen; do not edit.\n",
                "".join(f'#include "{stem}_targets.h"\n' for stem in stems),
                '#include "tests/fakes/fake_recorder.h"\n\n', "using navi::fake::argValue;\n\n"]
        text += [line for _, line in entries]
        write_if_changed(os.path.join(outdir, f"fakes_{owner}.cpp"), "".join(text))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="output folder")
    parser.add_argument("--owners", required=True,
                        help="comma-separated fake owners; a fakes_OWNER.cpp is written for each")
    parser.add_argument("tables", nargs="+")
    options = parser.parse_args()
    os.makedirs(options.out, exist_ok=True)
    parsed = []
    for table in options.tables:
        rows, includes, pointer_types = parse_table(table)
        generate_table(table, rows, includes, pointer_types, options.out)
        parsed.append((table, rows))
    generate_fakes(parsed, [o for o in options.owners.split(",") if o], options.out)


if __name__ == "__main__":
    main()
