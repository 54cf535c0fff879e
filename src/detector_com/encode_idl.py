#!/usr/bin/env python3
"""encode_idl.py IN OUT - copies the UTF-8 IDL as Shift_JIS (code page 932).

A type library keeps its strings as narrow text that the system reads back
in its ANSI code page; widl copies the bytes of the IDL as they are. The
Japanese help strings are therefore stored as code page 932, which is what a
Japanese system (and Wine run with a Japanese locale) reads correctly.
"""
import sys

with open(sys.argv[1], encoding="utf-8") as source:
    text = source.read()
with open(sys.argv[2], "w", encoding="cp932", newline="\n") as target:
    target.write(text)
