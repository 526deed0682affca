#!/usr/bin/env python3
"""Checks a zip the page saved against the folder pbx extract wrote.

Usage: check_zip.py ZIP FOLDER

Every file of FOLDER is in the zip under its path, stored, with the same
bytes, and nothing else is; every name that is not ASCII is marked UTF-8
(flag bit 11), so that unzipping gives the names pbx gives.
"""
import sys
import zipfile
from pathlib import Path

UTF8_FLAG = 0x800


def main(zip_path, folder):
    folder = Path(folder)
    expected = {p.relative_to(folder).as_posix(): p.read_bytes()
                for p in folder.rglob("*") if p.is_file()}
    problems = []
    with zipfile.ZipFile(zip_path) as archive:
        if archive.testzip() is not None:
            problems.append("a CRC does not match")
        names = set()
        for info in archive.infolist():
            names.add(info.filename)
            if info.compress_type != zipfile.ZIP_STORED:
                problems.append(f"{info.filename}: not stored")
            if not info.filename.isascii() and not info.flag_bits & UTF8_FLAG:
                problems.append(f"{info.filename}: name not marked UTF-8")
            if info.filename not in expected:
                problems.append(f"{info.filename}: not written by pbx extract")
            elif archive.read(info) != expected[info.filename]:
                problems.append(f"{info.filename}: bytes differ from pbx extract's")
        for name in expected.keys() - names:
            problems.append(f"{name}: missing from the zip")
    for problem in problems:
        print(problem)
    print(f"{zip_path}: {len(names)} entries, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
