#!/usr/bin/python3
"""Writes the docstrings of the Python module from the comments of the
public headers: one C++ initialiser line {"Class.Member", "text"} per
documented member, {"Class", "text"} per class and {"quorl.Function",
"text"} (or {"settings.Function", ...}) per free function.

Usage: gen_docstrings.py OUTPUT HEADER...
"""
import re
import sys

CLASS_RE = re.compile(r'^\s*(?:class|struct)\s+(?:QUORL_EXPORT\s+)?(\w+)\b[^;]*\{\s*$')
NAMESPACE_RE = re.compile(r'^\s*namespace\s+([\w:]+)\s*\{')
ACCESS_RE = re.compile(r'^\s*(public|private|protected)\s*:')
METHOD_RE = re.compile(r'(~?\w+)\s*\(')
FIELD_RE = re.compile(r'(\w+)\s*(?:=[^;]*)?(?:\{[^;]*\})?;')
SKIP_WORDS = {'static_assert', 'QUORL_EXPORT', 'operator', 'explicit', 'if', 'return'}


def comment_text(line):
    return line.strip()[2:].strip()


def member_name(decl):
    decl = decl.split('//')[0]
    decl = re.sub(r'\bQUORL_EXPORT\b|\[\[\w+\]\]', '', decl)
    m = METHOD_RE.search(decl)
    if m and '=' not in decl[:m.start()]:
        name = m.group(1)
        if name in SKIP_WORDS:
            return None
        return name
    m = FIELD_RE.search(decl)
    return m.group(1) if m else None


def read_header(path, docs):
    lines = open(path, encoding='utf-8').read().split('\n')
    file_doc = []
    i = 0
    while i < len(lines) and lines[i].strip().startswith('//'):
        file_doc.append(comment_text(lines[i]))
        i += 1
    namespace = 'quorl'
    stack = []  # (class name or None, depth at which its body opened)
    depth = 0
    pending = []
    private = False
    first_class = True
    for raw in lines[i:]:
        line = raw.strip()
        if line.startswith('//'):
            pending.append(comment_text(raw))
            continue
        if not line or line.startswith('#'):
            pending = []
            continue
        ns = NAMESPACE_RE.match(raw)
        cls = CLASS_RE.match(raw)
        in_class = bool(stack) and stack[-1][1] == depth
        if ns and not stack:
            namespace = ns.group(1).replace('quorl::', '').replace('quorl', 'quorl')
            depth += 1
            pending = []
            continue
        if cls:
            name = cls.group(1)
            text = pending or (file_doc if first_class else [])
            if text:
                docs.setdefault(name, ' '.join(text))
            first_class = False
            depth += 1
            stack.append((name, depth))
            private = False
            pending = []
            continue
        acc = ACCESS_RE.match(raw)
        if acc:
            private = acc.group(1) != 'public'
            pending = []
            continue
        opened = raw.count('{') - raw.count('}')
        if in_class and not private:
            owner = stack[-1][0]
            name = member_name(raw)
            trailing = raw.split('//', 1)[1].strip() if '//' in raw else ''
            text = ' '.join(pending + ([trailing] if trailing else []))
            if name and text:
                docs.setdefault(owner + '.' + name, text)
                if 'forbids a member named like its class' in text:
                    docs.setdefault(owner + '.' + owner, text)
        elif not stack and depth >= 1:
            name = member_name(raw)
            text = ' '.join(pending)
            if name and text:
                docs.setdefault(namespace + '.' + name, text)
        depth += opened
        while stack and depth < stack[-1][1]:
            stack.pop()
        pending = []


def main():
    out, headers = sys.argv[1], sys.argv[2:]
    docs = {}
    for h in sorted(headers):
        read_header(h, docs)
    with open(out, 'w', encoding='utf-8') as f:
        for key in sorted(docs):
            # Python's spelling of the object model's values.
            text = docs[key].replace('Variant::Null()', 'quorl.Null')
            text = text.replace('\\', '\\\\').replace('"', '\\"')
            f.write('{"%s", "%s"},\n' % (key, text))


if __name__ == '__main__':
    main()
