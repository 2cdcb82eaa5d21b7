#!/usr/bin/env python3
"""Writes the compilation database the naming check reads: a build's own, with the test files of each test
program joined into one unit.

usage: naming_units.py BUILD_DIR OUT_DIR

Parsing GoogleTest and the standard headers costs clang-tidy more than any test file itself, so each program's
tests are read in one unit that includes them all; a name in an included file is checked like one in a
header. The other files keep their own units. The build compiles every test file on its own, so a missing
include is still found there.
"""
import json
import shlex
import sys
from pathlib import Path


def unit_key(arguments, source):
    """The command without what names this file and its outputs: equal for the files of one target."""
    key = []
    skip = False
    for argument in arguments:
        if skip:
            skip = False
        elif argument in ('-o', '-MT', '-MF'):
            skip = True
        elif argument not in ('-c', source):
            key.append(argument)
    return tuple(key)


def program_of(arguments):
    """The target a file is compiled for, from its object's folder (CMakeFiles/<target>.dir)."""
    output = Path(arguments[arguments.index('-o') + 1])
    return next(part.removesuffix('.dir') for part in output.parts if part.endswith('.dir'))


def main(build_dir, out_dir):
    out_dir.mkdir(parents=True, exist_ok=True)
    entries = json.loads((build_dir / 'compile_commands.json').read_text())
    units = []
    groups = {}
    for entry in entries:
        if not entry['file'].endswith('.cpp') or 'unicode_tables' in entry['file']:
            units.append(entry)
            continue
        arguments = shlex.split(entry['command'])
        key = (program_of(arguments), entry['directory'], unit_key(arguments, entry['file']))
        groups.setdefault(key, []).append(entry)
    for number, ((program, directory, key), members) in enumerate(sorted(groups.items())):
        unit = out_dir / f'{number:02d}_{program}.cpp'
        unit.write_text(''.join(f'#include "{member["file"]}"\n' for member in sorted(members, key=lambda m: m['file'])))
        arguments = list(key) + ['-o', str(unit.with_suffix('.o')), '-c', str(unit)]
        units.append({'directory': directory, 'command': shlex.join(arguments), 'file': str(unit)})
    (out_dir / 'compile_commands.json').write_text(json.dumps(units, indent=1) + '\n')


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[2])
    main(Path(sys.argv[1]), Path(sys.argv[2]))
