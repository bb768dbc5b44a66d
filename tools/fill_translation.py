#!/usr/bin/env python3
"""Fills translations/corlith_en.ts from tools/english_texts.py.

Run after lupdate has brought the file up to date with the sources:
    /usr/lib/qt6/bin/lupdate -locations none -source-language zh_CN \\
        -target-language en src -ts translations/corlith_en.ts
    tools/fill_translation.py
A source text with no English text stays unfinished and is listed."""
import os
import sys
import xml.etree.ElementTree as ET

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from english_texts import EN  # noqa: E402

path = os.path.join(here, '..', 'translations', 'corlith_en.ts')
tree = ET.parse(path)
missing = []
for message in tree.getroot().iter('message'):
    source = message.find('source').text or ''
    translation = message.find('translation')
    if source in EN:
        translation.text = EN[source]
        translation.attrib.pop('type', None)
    elif translation.get('type') == 'unfinished':
        missing.append(source)
with open(path, 'wb') as out:
    out.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
    tree.write(out, encoding='utf-8', xml_declaration=False)
    out.write(b'\n')
for source in missing:
    print('no English text:', repr(source))
sys.exit(1 if missing else 0)
