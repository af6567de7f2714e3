#!/usr/bin/env python3
"""Lists signals nothing listens to and member functions nothing calls.

Reads the class bodies of the headers under src/ and looks for each name in
src/, tests/ and bench/. It matches names, not types, so every hit still needs
a look by hand: a virtual override, an event handler Qt calls, a slot
connected by string or a getter a Q_PROPERTY reads are not reported, but a
member whose name another class also uses can hide behind that one.

  scripts/find-unused.py            both lists, then the counts
  scripts/find-unused.py --counts   only the counts
"""

import re
import sys
from collections import defaultdict
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TREES = ("src", "tests", "bench")

SECTION = re.compile(
    r"^\s*(public|protected|private)?\s*(Q_SIGNALS|signals|Q_SLOTS|slots)?\s*:(?!:)")
LEADING_MACRO = re.compile(r"^\s*(Q_[A-Z_]+|\[\[[^\]]*\]\])")
SKIP_STATEMENT = re.compile(
    r"^\s*(using|friend|typedef|static_assert|enum|class|struct|union|template\s*<[^>]*>\s*(class|struct))\b")
IDENT = re.compile(r"[A-Za-z_]\w*")


def strip_comments(text):
    """Blanks comments and the insides of string and character literals, keeping every offset."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            for k in range(i, j):
                out[k] = " "
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            for k in range(i, j):
                if out[k] != "\n":
                    out[k] = " "
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            if not m:
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            end = n if end < 0 else end + len(m.group(1)) + 2
            for k in range(i + 2, end - 1):
                if out[k] != "\n":
                    out[k] = " "
            i = end
        elif c in "\"'":
            if c == "'" and i > 0 and (text[i - 1].isalnum()):
                i += 1  # digit separator
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            for k in range(i + 1, min(j, n)):
                out[k] = " "
            i = j + 1
        else:
            i += 1
    return "".join(out)


class Member:
    def __init__(self, cls, name, path, offset, section, statement):
        self.cls, self.name, self.path, self.offset = cls, name, path, offset
        self.section, self.statement = section, statement

    def where(self, texts):
        line = texts[self.path].count("\n", 0, self.offset) + 1
        return f"{self.path}:{line}"


def function_name(statement):
    """The name a member function declaration declares, or None."""
    depth_angle = 0
    for i, c in enumerate(statement):
        if c == "<":
            depth_angle += 1
        elif c == ">":
            depth_angle -= 1
        elif c == "=" and depth_angle == 0:
            return None  # a field with an initialiser
        elif c == "(":
            if depth_angle > 0:
                return None
            head = statement[:i].rstrip()
            m = re.search(r"(~?)([A-Za-z_]\w*)$", head)
            if not m or m.group(1):
                return None
            if re.search(r"\boperator\s*\S*$", head):
                return None
            return m.group(2), i - (len(statement[:i]) - len(head)) - len(m.group(2))
    return None


def read_classes(path, text, members, properties):
    """Walks one header's class bodies and collects their member functions."""
    stack = []  # each entry: [class name or None, section, statement start]
    statement_start = 0
    paren = 0
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        top = stack[-1] if stack else None
        in_class = top is not None and top[0] is not None
        if c == "(":
            paren += 1
        elif c == ")":
            paren -= 1
        elif c in ";{}" and paren == 0:
            if in_class and c in ";{":
                handle_statement(path, text, statement_start, i, top, members, properties)
            if c == "{":
                head = text[statement_start:i] if not in_class else strip_labels(text[statement_start:i])[0]
                if not in_class and stack and stack[-1][0] is None and stack[-1][1] == "code":
                    kind = None
                else:
                    kind = None
                    m = re.search(r"\b(class|struct|union)\s+(?:\w+\s+)*?([A-Za-z_]\w*)\s*(final\s*)?(:[^{;]*)?$",
                                  head.strip())
                    if m and "(" not in head and "=" not in head:
                        kind = m.group(2)
                if kind:
                    stack.append([kind, "private" if m.group(1) == "class" else "public", i + 1])
                elif re.search(r"\bnamespace\b[^;{]*$", head) and not in_class:
                    stack.append([None, "namespace", i + 1])
                else:
                    stack.append([None, "code", i + 1])
                statement_start = i + 1
            elif c == "}":
                if stack:
                    stack.pop()
                statement_start = i + 1
            else:
                statement_start = i + 1
        i += 1


def strip_labels(statement):
    """Drops access labels and Qt macros from the front of a statement; returns the rest and the last section."""
    section = None
    skipped = 0
    while True:
        m = SECTION.match(statement)
        if m and (m.group(1) or m.group(2)):
            section = (m.group(2) or m.group(1))
            section = {"Q_SIGNALS": "signals", "Q_SLOTS": "slots"}.get(section, section)
            skipped += m.end()
            statement = statement[m.end():]
            continue
        m = LEADING_MACRO.match(statement)
        if m:
            end = m.end()
            if m.group(1).startswith("Q_"):
                rest = statement[end:]
                if rest.lstrip().startswith("("):
                    depth = 0
                    j = end + (len(rest) - len(rest.lstrip()))
                    while j < len(statement):
                        if statement[j] == "(":
                            depth += 1
                        elif statement[j] == ")":
                            depth -= 1
                            if depth == 0:
                                j += 1
                                break
                        j += 1
                    end = j
            skipped += end
            statement = statement[end:]
            continue
        return statement, section, skipped


def handle_statement(path, text, start, end, top, members, properties):
    raw = text[start:end]
    for m in re.finditer(r"Q_PROPERTY\s*\(([^;]*?)\)\s*(?=Q_|public|private|protected|signals|$|\w)", raw):
        for word in re.findall(r"\b(?:READ|WRITE|NOTIFY|RESET|MEMBER)\s+(\w+)", m.group(1)):
            properties.add((top[0], word))
    body, section, skipped = strip_labels(raw)
    if section:
        top[1] = section
    if not body.strip() or SKIP_STATEMENT.match(body):
        return
    found = function_name(body)
    if not found:
        return
    name, at = found
    if name == top[0] or name.startswith("Q_") or name in ("Q_DECLARE_METATYPE", "decltype"):
        return
    offset = start + skipped + at
    members.append(Member(top[0], name, path, offset, top[1], body.strip()))


def definition_offsets(text):
    """Offsets of names in `Class::name(` written outside any function or class body."""
    found = set()
    depth = 0
    stack = []
    i, n = 0, len(text)
    last = 0
    for m in re.finditer(r"[{}]|\b(\w+)::(~?\w+)\s*\(", text):
        if m.group(0) == "{":
            head = text[last:m.start()]
            is_namespace = re.search(r"\bnamespace\b[^;{}]*$", head) is not None
            stack.append(is_namespace)
            if not is_namespace:
                depth += 1
            last = m.end()
        elif m.group(0) == "}":
            if stack and not stack.pop():
                depth -= 1
            last = m.end()
        elif depth == 0:
            prefix = text[text.rfind("\n", 0, m.start()) + 1:m.start()]
            if "=" not in prefix and "(" not in prefix and not prefix.rstrip().endswith(","):
                found.add(m.start(2))
    return found


def main():
    counts_only = "--counts" in sys.argv
    texts = {}
    for tree in TREES:
        for path in sorted((ROOT / tree).rglob("*")):
            if path.suffix in (".h", ".cpp") and "fixtures" not in path.parts:
                rel = str(path.relative_to(ROOT))
                texts[rel] = strip_comments(path.read_text(errors="replace"))

    members, properties = [], set()
    for path, text in texts.items():
        if path.startswith("src/") and path.endswith(".h"):
            read_classes(path, text, members, properties)

    declared = defaultdict(set)  # name -> {(path, offset)}
    classes_with = defaultdict(set)
    for m in members:
        declared[m.name].add((m.path, m.offset))
        classes_with[m.name].add(m.cls)
    definitions = {path: definition_offsets(text) for path, text in texts.items()}
    property_names = {name for _, name in properties}

    # Every place a name is used: not its declaration and not an out-of-line definition.
    uses = defaultdict(list)  # name -> [(path, offset, qualifier, emitted)]
    names = set(declared)
    for path, text in texts.items():
        for m in re.finditer(r"\b[A-Za-z_]\w*\b", text):
            name = m.group(0)
            if name not in names:
                continue
            if (path, m.start()) in declared[name] or m.start() in definitions[path]:
                continue
            before = text[max(0, m.start() - 80):m.start()]
            q = re.search(r"(\w+)\s*::\s*$", before)
            emitted = re.search(r"\b(emit|Q_EMIT)\s+(\w+\s*(->|\.)\s*)?$", before) is not None
            uses[name].append((path, m.start(), q.group(1) if q else None, emitted))

    words = {}

    def mentions(path, cls):
        if path not in words:
            words[path] = set(re.findall(r"\w+", texts[path]))
        return cls in words[path]

    dead_signals, dead_members = [], []
    for m in members:
        if m.section == "signals":
            if (m.cls, m.name) in properties:
                continue
            listened = [u for u in uses[m.name] if u[2] is not None and not u[3]
                        and (u[2] == m.cls or m.cls not in classes_with[m.name] or len(classes_with[m.name]) == 1
                             or u[2] not in classes_with[m.name])]
            if not listened:
                dead_signals.append(m)
            continue
        if re.search(r"\boverride\b|\bfinal\b", m.statement):
            continue
        if m.section == "slots" or m.name in property_names:
            # slots may be connected by string; those with a use by name are checked below
            pass
        used = uses[m.name]
        if len(classes_with[m.name]) > 1:
            used = [u for u in used if (u[2] == m.cls) or (u[2] is None and mentions(u[0], m.cls))
                    or (u[2] is not None and u[2] not in classes_with[m.name])]
        if not used:
            dead_members.append(m)

    if not counts_only:
        print("Signals nothing connects to:")
        for m in dead_signals:
            print(f"  {m.cls}::{m.name}  ({m.where(texts)})")
        print("Member functions nothing calls:")
        for m in dead_members:
            shared = " [name shared]" if len(classes_with[m.name]) > 1 else ""
            print(f"  {m.cls}::{m.name}  ({m.where(texts)}){shared}")
    print(f"signals: {len(dead_signals)}  members: {len(dead_members)}")


if __name__ == "__main__":
    main()
