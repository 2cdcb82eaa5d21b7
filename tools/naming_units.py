#!/usr/bin/env python3
"""Writes what the naming check reads: for each target of a build, one unit that includes the target's
source files, and the compilation database of these units.

usage: naming_units.py BUILD_DIR OUT_DIR

Parsing the standard headers, GoogleTest and nlohmann-json costs clang-tidy more than most of our files, so
each target's files are read in one unit; a name in an included file is checked like one in a header. The
build compiles every file on its own, so a missing include is still found there. Our sources are those
below src, tests, fuzz and bench, but for the Unicode tables, whose names are the generator's.
"""
import json
import shlex
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCE_FOLDERS = ('src', 'tests', 'fuzz', 'bench')
GENERATED = ROOT / 'src' / 'util' / 'unicode_tables.cpp'


def is_ours(source):
    path = Path(source)
    return path != GENERATED and any(path.is_relative_to(ROOT / folder) for folder in SOURCE_FOLDERS)


def target_of(arguments):
    """The target a file is compiled for, from its object's folder (CMakeFiles/<target>.dir)."""
    output = Path(arguments[arguments.index('-o') + 1])
    return next(part.removesuffix('.dir') for part in output.parts if part.endswith('.dir'))


def without_source(arguments, source):
    """The command without what names the file and its outputs: the same for every file of a target."""
    kept = []
    skip = False
    for argument in arguments:
        if skip:
            skip = False
        elif argument in ('-o', '-MT', '-MF'):
            skip = True
        elif argument not in ('-c', source):
            kept.append(argument)
    return tuple(kept)


def main(build_dir, out_dir):
    out_dir.mkdir(parents=True, exist_ok=True)
    targets = {}
    for entry in json.loads((build_dir / 'compile_commands.json').read_text()):
        if not is_ours(entry['file']):
            continue
        arguments = shlex.split(entry['command'])
        key = (target_of(arguments), entry['directory'], without_source(arguments, entry['file']))
        targets.setdefault(key, []).append(entry['file'])
    units = []
    for number, ((target, directory, command), sources) in enumerate(sorted(targets.items())):
        unit = out_dir / f'{number:02d}_{target}.cpp'
        unit.write_text(''.join(f'#include "{source}"\n' for source in sorted(sources)))
        arguments = list(command) + ['-o', str(unit.with_suffix('.o')), '-c', str(unit)]
        units.append({'directory': directory, 'command': shlex.join(arguments), 'file': str(unit)})
    (out_dir / 'compile_commands.json').write_text(json.dumps(units, indent=1) + '\n')


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__.splitlines()[3])
    main(Path(sys.argv[1]), Path(sys.argv[2]))
