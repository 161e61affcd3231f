#!/usr/bin/env python3
"""Writes compat/lang_charset_data.inc: the characters each language of the
language table needs, from the main exemplar characters of Unicode CLDR
(Debian's unicode-cldr-core; `bash scripts/install-deps.sh data`).

    python3 tools/lang_charsets.py [CLDR_MAIN_DIR] > compat/lang_charset_data.inc

Run by hand when the language table or the CLDR release changes; the
build and the tests use the committed file.  Each set is the locale's main
exemplar set (not the auxiliary one, which holds letters of loan words and
names), with the other case of every cased letter added.  A strings
element such as {ch} adds its characters.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, '..', 'src', 'lang', 'lang_table.cc')
DEFAULT_MAIN = '/usr/share/unicode/cldr/common/main'

# Tags whose CLDR locale is not the tag itself.  A territory variant takes
# the locale of its script; a language CLDR files under another code takes
# that code.  Tags neither here nor in CLDR have no data.
LOCALE_OF = {
    'az-az': 'az',        # Latin
    'ber-dz': 'kab',      # Algerian Berber in the Latin alphabet of Kabyle
    'ber-ma': 'zgh',      # Standard Moroccan Tamazight, Tifinagh
    'bh': 'hi',           # Bihari languages: Devanagari, as Hindi
    'bho': 'hi',
    'hne': 'hi',
    'ku-am': 'ku',        # Kurmanji, Latin
    'ku-tr': 'ku',
    'ku-iq': 'ckb',       # Sorani, Arabic script
    'ku-ir': 'ckb',
    'mn-mn': 'mn',        # Cyrillic
    'mo': 'ro',
    'nb': 'no',
    'nn': 'no',
    'pa-pk': 'pa_Arab',   # Shahmukhi
    'ps-af': 'ps',
    'ps-pk': 'ps_PK',
    'sh': 'sr_Latn',
    'ti-er': 'ti',
    'ti-et': 'ti',
    'tl': 'fil',
    'wen': ('hsb', 'dsb'),  # both Sorbian languages
    'zh-cn': 'zh',        # simplified characters
    'zh-sg': 'zh',
    'zh-hk': 'zh_Hant',   # traditional characters
    'zh-mo': 'zh_Hant',
    'zh-tw': 'zh_Hant',
}

MAIN_SET = re.compile(r'<exemplarCharacters(\s[^>]*)?>([^<]*)</exemplarCharacters>')
ESCAPE = re.compile(r'\\(u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|x\{[0-9A-Fa-f]+\}|.)')
XML_ENTITIES = {'&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&apos;': "'"}


def table_tags():
    text = open(TABLE, encoding='utf-8').read()
    body = text[text.index('kRows[kLangTableRows] = {'):]
    body = body[:body.index('};')]
    return re.findall(r'\{"([a-z-]+)"\}', body)


def main_exemplars(path):
    text = open(path, encoding='utf-8').read()
    for attrs, value in MAIN_SET.findall(text):
        if attrs and ('type=' in attrs or 'alt=' in attrs):
            continue
        for entity, char in XML_ENTITIES.items():
            value = value.replace(entity, char)
        return value
    return None


def unescape(token):
    if token.startswith('x{'):
        return chr(int(token[2:-1], 16))
    if token[0] in 'uU' and len(token) > 1:
        return chr(int(token[1:], 16))
    return token


def code_points(unicode_set):
    """The code points of a flat UnicodeSet such as "[a b-d {ch} \\u0301]"."""
    text = unicode_set.strip()
    if not (text.startswith('[') and text.endswith(']')) or '[' in text[1:-1]:
        raise ValueError('not a flat set: ' + unicode_set)
    chars = []  # each element: a character, or '-' between two of them
    i, body, in_string = 0, text[1:-1], False
    while i < len(body):
        c = body[i]
        if c == '\\':
            m = ESCAPE.match(body, i)
            chars.append(('c', unescape(m.group(1))))
            i = m.end()
            continue
        i += 1
        if c.isspace():
            continue
        if c == '{':
            in_string = True
        elif c == '}':
            in_string = False
        elif c == '-' and not in_string:
            chars.append(('-', c))
        else:
            chars.append(('c', c))
    points = set()
    k = 0
    while k < len(chars):
        kind, c = chars[k]
        if k + 2 < len(chars) and chars[k + 1][0] == '-':
            points.update(range(ord(c), ord(chars[k + 2][1]) + 1))
            k += 3
            continue
        points.add(ord(c))
        k += 1
    return points


def with_other_case(points):
    out = set(points)
    for p in points:
        for other in (chr(p).upper(), chr(p).lower()):
            if len(other) == 1:
                out.add(ord(other))
    if 0x131 in points:  # a dotless i: the dotted capital is a letter too
        out.add(0x130)
    return out


def language_set(main_dir, tag):
    locales = LOCALE_OF.get(tag, tag.replace('-', '_'))
    if isinstance(locales, str):
        locales = (locales,)
    points = set()
    for locale in locales:
        path = os.path.join(main_dir, locale + '.xml')
        value = main_exemplars(path) if os.path.exists(path) else None
        if not value:
            return None
        points |= code_points(value)
    return with_other_case(points) if points else None


def pages_of(points):
    pages = {}
    for p in points:
        leaf = pages.setdefault(p >> 8, [0] * 8)
        leaf[(p & 0xff) >> 5] |= 1 << (p & 31)
    return sorted((page, tuple(leaf)) for page, leaf in pages.items())


def cldr_version(main_dir):
    dtd = os.path.join(main_dir, '..', 'dtd', 'ldml.dtd')
    m = re.search(r'cldrVersion CDATA #FIXED "([^"]+)"', open(dtd, encoding='utf-8').read())
    return m.group(1) if m else 'unknown'


def write_array(out, comment, declaration, items, per_line):
    out.write('\n// %s\nconstexpr %s[] = {\n' % (comment, declaration))
    for k in range(0, len(items), per_line):
        out.write('    %s\n' % ' '.join(items[k:k + per_line]))
    out.write('};\n')


def write(out, main_dir):
    tags = table_tags()
    leaves, pages, sets, set_of_pages, row_sets = {}, [], [], {}, []
    for tag in tags:
        points = language_set(main_dir, tag)
        if points is None:
            row_sets.append((tag, -1))
            continue
        key = tuple(pages_of(points))
        if key not in set_of_pages:
            set_of_pages[key] = len(sets)
            sets.append((len(pages), len(key)))
            for page, leaf in key:
                pages.append((page, leaves.setdefault(leaf, len(leaves))))
        row_sets.append((tag, set_of_pages[key]))
    w = out.write
    w('// Generated by tools/lang_charsets.py from the main exemplar characters\n')
    w('// of Unicode CLDR %s (Unicode-DFS-2016), with both cases of cased\n' % cldr_version(main_dir))
    w('// letters.  Do not edit: run the script again.\n')
    w('// clang-format off\n\n')
    w('constexpr uint32_t kLangLeafWords[][8] = {\n')
    for leaf in sorted(leaves, key=leaves.get):
        w('    {%s},\n' % ', '.join('0x%08x' % word for word in leaf))
    w('};\n')
    write_array(out, 'Pages of every set, in order: the page number, then its leaf.',
                'LangPage kLangPages', ['{0x%04x, %d},' % p for p in pages], 6)
    write_array(out, 'Each set: its first page in kLangPages and its page count.',
                'LangSetPages kLangSets', ['{%d, %d},' % s for s in sets], 8)
    write_array(out, 'The set of each row of the language table, -1 for none.',
                'LangRowSet kLangRowSets', ['{"%s", %d},' % r for r in row_sets], 6)
    w('// clang-format on\n')


if __name__ == '__main__':
    write(sys.stdout, sys.argv[1] if len(sys.argv) > 1 else DEFAULT_MAIN)
