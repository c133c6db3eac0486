#!/usr/bin/env python3
"""Builds the GB2312 <-> Big5 conversion tables (src/foundation/CodePageTables.cpp).

Inputs (Debian packages):
  opencc           opencc_dict, to turn STCharacters.ocd2 into text
  libopencc-data   /usr/share/opencc/STCharacters.ocd2 (simplified -> traditional)
  unicode-data     /usr/share/unicode/Unihan_Readings.txt.bz2 and Unihan_Variants.txt.bz2

Byte codes come from Python's codecs: 'gb2312' decides which GB codes exist,
'gb18030' gives their characters (the same mapping ICU and Qt use for GB text),
'cp950' inside the standard Big5 ranges gives the Big5 codes (that is exactly
what ICU's "Big5" converter, the one behind QStringDecoder("Big5"), accepts).

Table layout, one entry per line of both arrays:
  1. GB2312 level-1 (3755) and level-2 characters merged into one pinyin order;
     重 强 乐 stand a second time under their other reading.
  2. The full-width symbols: CJK punctuation of GB2312 row 1 and the full-width
     ASCII of row 3 that Big5 has, plus the two legacy Big5 codes of ／ and ＼.
Each GB character is paired with its traditional form (OpenCC candidates, then
Unihan kTraditionalVariant, then the character itself: the first one Big5 has);
without any, it is paired with the Big5 white square 0xA1BC.

Usage: gen_codepage_tables.py [-o OUTPUT] [--report]
"""

import argparse
import bisect
import bz2
import os
import re
import subprocess
import sys
import tempfile
import unicodedata

UNIHAN_DIR = '/usr/share/unicode'
OPENCC_ST = '/usr/share/opencc/STCharacters.ocd2'
ENTRIES = 6829
BIG5_WHITE_SQUARE = 0xA1BC

# Second readings of level-1 characters that get a second entry.
SECOND_READINGS = {'重': 'chóng', '强': 'qiǎng', '乐': 'yuè'}

# Big5 codes of the original (Unicode BIG5.TXT) table that CP950 moved elsewhere;
# both spellings turn up in Big5 texts, so each gets its own line after the first.
LEGACY_BIG5_SYMBOLS = [('／', 0xA241), ('＼', 0xA242)]


def big5_code(ch):
    """Standard Big5 code of ch, or None (ETEN and private extensions excluded)."""
    try:
        b = ch.encode('cp950')
    except UnicodeEncodeError:
        return None
    if len(b) != 2:
        return None
    v = b[0] << 8 | b[1]
    if 0xA140 <= v <= 0xA3BF or 0xA440 <= v <= 0xC67E or 0xC940 <= v <= 0xF9D5:
        return v
    return None


def gb_chars(rows):
    out = []
    for r in rows:
        for c in range(0xA1, 0xFF):
            raw = bytes([r, c])
            try:
                raw.decode('gb2312')
            except UnicodeDecodeError:
                continue
            out.append((r << 8 | c, raw.decode('gb18030')))
    return out


def load_unihan(name, wanted):
    data = {f: {} for f in wanted}
    with bz2.open(os.path.join(UNIHAN_DIR, name), 'rt', encoding='utf-8') as f:
        for line in f:
            if not line.startswith('U+'):
                continue
            cp, field, value = line.rstrip('\n').split('\t', 2)
            if field in data:
                data[field][chr(int(cp[2:], 16))] = value
    return data


def load_opencc(path):
    """Simplified -> list of traditional candidates, from STCharacters."""
    if path is None:
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, 'st.txt')
            subprocess.run(['opencc_dict', '-i', OPENCC_ST, '-o', path, '-f', 'ocd2', '-t', 'text'],
                           check=True)
            return load_opencc(path)
    table = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            key, _, values = line.rstrip('\n').partition('\t')
            table[key] = values.split()
    return table


TONE_MARKS = {'\u0304': 1, '\u0301': 2, '\u030c': 3, '\u0300': 4}


def pinyin_key(reading):
    """Sort key of one toned reading: letters (ü as u, then after u), tone 1-4, neutral last."""
    tone, base, umlaut = 5, '', 0
    for ch in unicodedata.normalize('NFD', reading):
        if ch in TONE_MARKS:
            tone = TONE_MARKS[ch]
        elif ch == '\u0308':
            umlaut = 1
        else:
            base += ch
    return (base, umlaut, tone)


def all_readings(ch, readings):
    out = []
    for field in ('kMandarin', 'kHanyuPinlu', 'kXHC1983', 'kTGHZ2013', 'kHanyuPinyin'):
        value = readings[field].get(ch)
        if not value:
            continue
        for tok in value.split():
            tok = re.sub(r'\(\d+\)', '', tok)
            if ':' in tok:
                tok = tok.split(':', 1)[1]
            for p in tok.split(','):
                p = p.strip('*')
                if p and p not in out:
                    out.append(p)
    return out


def level1_keys(level1, readings):
    """Pinyin key under which GB2312 files each level-1 character.

    Picks one reading per character so that the longest possible run of the
    level-1 sequence is non-decreasing; the few characters outside that run
    (filed under a reading no dictionary gives them) inherit the key before them.
    """
    tails, tail_nodes, parent = [], [], {}
    for i, (_, ch) in enumerate(level1):
        for k in sorted({pinyin_key(p) for p in all_readings(ch, readings)}, reverse=True):
            pos = bisect.bisect_right(tails, k)
            parent[(i, k)] = tail_nodes[pos - 1] if pos else None
            if pos == len(tails):
                tails.append(k)
                tail_nodes.append((i, k))
            else:
                tails[pos] = k
                tail_nodes[pos] = (i, k)
    chosen = {}
    node = tail_nodes[-1]
    while node:
        chosen[node[0]] = node[1]
        node = parent[node]
    keys, outliers, last = [], [], ('', 0, 0)
    for i, (code, ch) in enumerate(level1):
        if i in chosen:
            last = chosen[i]
        else:
            outliers.append((code, ch))
        keys.append(last)
    return keys, outliers


def traditional_form(ch, opencc, variants):
    candidates = list(opencc.get(ch, []))
    for v in variants['kTraditionalVariant'].get(ch, '').split():
        candidates.append(chr(int(v[2:], 16)))
    candidates.append(ch)
    for cand in candidates:
        code = big5_code(cand)
        if code is not None:
            return code, cand
    return BIG5_WHITE_SQUARE, None


def left_out(ch, b5, readings):
    """Level-2 characters kept out of the table.

    Only characters Big5 cannot express (they would all collapse onto □) that are
    either radical shapes (偏旁) or absent from both modern dictionaries Unihan
    quotes (现代汉语词典 kXHC1983, 通用规范汉字表 kTGHZ2013).
    """
    if b5 != BIG5_WHITE_SQUARE:
        return False
    if 'radical' in readings['kDefinition'].get(ch, '').lower():
        return True
    return ch not in readings['kXHC1983'] and ch not in readings['kTGHZ2013']


def build(opencc_path):
    readings = load_unihan('Unihan_Readings.txt.bz2',
                           ['kMandarin', 'kHanyuPinlu', 'kXHC1983', 'kTGHZ2013', 'kHanyuPinyin', 'kDefinition'])
    variants = load_unihan('Unihan_Variants.txt.bz2', ['kTraditionalVariant'])
    opencc = load_opencc(opencc_path)

    level1 = gb_chars(range(0xB0, 0xD8))
    level2 = gb_chars(range(0xD8, 0xF8))
    gb_code_of = {ch: code for code, ch in level1 + level2}

    rows = []  # (sort key, gb code, big5 code, gb char, traditional char)
    keys, outliers = level1_keys(level1, readings)
    for seq, ((code, ch), key) in enumerate(zip(level1, keys)):
        b5, trad = traditional_form(ch, opencc, variants)
        rows.append(((key, 0, seq), code, b5, ch, trad))
    for ch, reading in SECOND_READINGS.items():
        b5, trad = traditional_form(ch, opencc, variants)
        rows.append(((pinyin_key(reading), 1, 0), gb_code_of[ch], b5, ch, trad))
    excluded = []
    for code, ch in level2:
        b5, trad = traditional_form(ch, opencc, variants)
        if left_out(ch, b5, readings):
            excluded.append((code, ch))
            continue
        reading = readings['kMandarin'][ch].split()[0]
        rows.append(((pinyin_key(reading), 2, code), code, b5, ch, trad))
    rows.sort(key=lambda r: r[0])

    symbols = []
    for code, ch in gb_chars([0xA1, 0xA3]):
        b5 = big5_code(ch)
        if b5 is None or (code < 0xA300 and not 0x3000 <= ord(ch) <= 0x303F):
            continue
        symbols.append((None, code, b5, ch, ch))
        for legacy_ch, legacy_b5 in LEGACY_BIG5_SYMBOLS:
            if legacy_ch == ch:
                symbols.append((None, code, legacy_b5, ch, bytes([legacy_b5 >> 8, legacy_b5 & 255]).decode('big5')))
    table = rows + symbols
    if len(table) != ENTRIES:
        sys.exit(f'table has {len(table)} entries, expected {ENTRIES}')
    return table, excluded, outliers, len(level2) - len(excluded), len(symbols)


def emit(table, path):
    def array(name, column, char_column):
        out = [f'const uint16_t {name}[kCodePageEntries] = {{']
        for start in range(0, len(table), 8):
            chunk = table[start:start + 8]
            codes = ', '.join(f'0x{row[column]:04X}' for row in chunk)
            chars = ''.join(row[char_column] or '□' for row in chunk)
            out.append(f'    {codes},  // {start:4d} {chars}')
        out.append('};')
        return out

    lines = [
        '// Generated by tools/codepage/gen_codepage_tables.py; do not edit.',
        '// Entry i of kGbCodes (GB2312) and entry i of kBig5Codes are the same character.',
        '',
        '#include "foundation/CodePage.h"',
        '',
        *array('kGbCodes', 1, 3),
        '',
        *array('kBig5Codes', 2, 4),
        '',
    ]
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines))


def report(table, excluded, outliers, level2_kept, symbol_count):
    from collections import Counter
    gb = Counter(r[1] for r in table)
    b5 = Counter(r[2] for r in table)
    print(f'entries {len(table)}: level-2 kept {level2_kept}, symbols {symbol_count}')
    print(f'distinct GB codes {len(gb)}, distinct Big5 codes {len(b5)}')
    twice = []
    for r in table:
        if gb[r[1]] > 1 and r[3] not in twice:
            twice.append(r[3])
    print(f'GB codes standing twice ({len(twice)}):', ''.join(twice))
    square = [r[3] for r in table if r[2] == BIG5_WHITE_SQUARE]
    print(f'paired with □ ({len(square)}):', ''.join(square))
    print(f'level-2 left out ({len(excluded)}):', ''.join(ch for _, ch in excluded))
    print(f'level-1 filed under no dictionary reading ({len(outliers)}):', ''.join(ch for _, ch in outliers))
    shared = {code: [r[3] for r in table if r[2] == code] for code, n in b5.items()
              if n > 1 and code != BIG5_WHITE_SQUARE}
    print(f'Big5 codes shared by several GB entries ({len(shared)}):',
          ' '.join(bytes([c >> 8, c & 255]).decode('big5') + '<' + ''.join(v) for c, v in shared.items()))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.normpath(os.path.join(here, '..', '..', 'src', 'foundation', 'CodePageTables.cpp'))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('-o', '--output', default=default_out)
    ap.add_argument('--opencc-text', help='STCharacters already converted to text (skips opencc_dict)')
    ap.add_argument('--report', action='store_true', help='print counts and the special cases')
    args = ap.parse_args()
    table, excluded, outliers, level2_kept, symbol_count = build(args.opencc_text)
    emit(table, args.output)
    if args.report:
        report(table, excluded, outliers, level2_kept, symbol_count)


if __name__ == '__main__':
    main()
