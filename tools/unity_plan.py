#!/usr/bin/env python3
"""Plans the unity batches of the libraries: which of a library's sources compile as one unit.

    tools/unity_plan.py --root ROOT [--size N] [--cache FILE] SOURCE...
    tools/unity_plan.py --root ROOT [--size N] [--cache FILE] --libraries SPEC --out PLAN

SOURCE are one library's sources, paths from the checkout's root ROOT, sorted; the plan is printed,
one line per batch: its sources joined by ",", in their sorted order. With --libraries, SPEC has a
line "NAME SOURCE..." per library and PLAN gets a line "NAME BATCH..." per library. A source joins
the first batch that has room and holds no source it must be kept apart from, else it starts a new
one, so the plan is the same on every run for the same sources. FILE keeps what each source and
header was found to hold until it changes.

Two sources are kept apart when compiling one after the other in a unit could change what either
means or stop it compiling:
  - a name one keeps to itself (declared in an anonymous namespace, static or constant at namespace
    scope, a macro it leaves defined, a name it declares at namespace scope that no header
    declares) is a word of the other's code;
  - the earlier one makes a namespace's names visible at file scope (`using namespace`) and the
    later one does not do the same (the later one's lookups would find more names than alone);
  - a header of the checkout that the later one includes (directly or not) and no source before it
    in the batch does has a word that is one of those sources' own names: the header is read after
    them; or a header that an earlier one includes and the later one does not has a word that is
    one of the later one's own names, or a word the later one uses both of such a header and
    declared by the headers of a namespace the later one's `using namespace` opens: the later one's
    code sees the header's names;
  - either defines a macro before its first include (it may change how a shared header reads), or
    defines nothing that another file names (it is there for what it does at start-up, and a
    program that takes only what it names of the library leaves it out; in a batch it would come
    in with the batch): such a source compiles alone.
Comments and string literals are not code. The words are compared as plain tokens, so the plan
errs towards keeping sources apart.
"""
import argparse
import json
import os
import re
import sys

IDENT = re.compile(r"[A-Za-z_]\w*")
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# Where a quoted include is looked for after the including file's own folder.
INCLUDE_ROOTS = ("src", "tools/lib", ".", "tests")
KEYWORDS = set("""
alignas alignof and asm auto bool break case catch char char8_t char16_t char32_t class concept
const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype
default delete do double dynamic_cast else enum explicit export extern false float for friend goto
if inline int long mutable namespace new noexcept not nullptr operator or private protected public
register reinterpret_cast requires return short signed sizeof static static_assert static_cast
struct switch template this thread_local throw true try typedef typeid typename union unsigned
using virtual void volatile wchar_t while final override std size_t int8_t int16_t int32_t
int64_t uint8_t uint16_t uint32_t uint64_t
""".split())


LITERALS = re.compile(r"""//[^\n]*|/\*.*?\*/|\bR"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|(?<!\w)'(?:\\.|[^'\\\n])*'""",
                      re.S)


def strip_code(text):
    """The text with comments and string and character literals blanked (lines kept)."""
    def blank(m):
        t = m.group(0)
        return ('""' if t[0] in "R\"'" else " ") + "\n" * t.count("\n")
    return LITERALS.sub(blank, text)


def declared_names(chunk):
    """The names one namespace-scope declaration (text up to its ';' or its first '{') declares."""
    chunk = re.sub(r"^\s*template\s*<.*?>\s*", "", chunk, flags=re.S)
    chunk = re.sub(r"\[\[.*?\]\]", " ", chunk, flags=re.S)
    words = IDENT.findall(chunk)
    if not words:
        return set()
    m = re.match(r"\s*(?:typedef\b)", chunk)
    if m:
        return {words[-1]}
    m = re.match(r"\s*using\s+(\w+)\s*=", chunk)
    if m:
        return {m.group(1)}
    m = re.match(r"\s*using\s+(?!namespace)([\w:]+)", chunk)
    if m:
        return {m.group(1).split("::")[-1]}
    m = re.match(r"\s*namespace\s+(\w+)\s*=", chunk)
    if m:
        return {m.group(1)}
    m = re.match(r"\s*(?:enum\s+(?:class|struct)\s+|enum\s+|struct\s+|class\s+|union\s+)(?:alignas\s*\([^)]*\)\s*)?(\w+)", chunk)
    if m:
        return {m.group(1)}
    names = set()
    # Split the declarators at the commas outside brackets; each one's name is its last word before
    # its first '(' , '=', '[', '{' or ':' (not '::').
    depth = 0
    parts, cur = [], []
    for ch in chunk:
        if ch in "(<[{":
            depth += 1
        elif ch in ")>]}":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append("".join(cur))
            cur = []
        else:
            cur.append(ch)
    parts.append("".join(cur))
    for k, part in enumerate(parts):
        head = re.split(r"\(|=|\[|\{|(?<!:):(?!:)", part, maxsplit=1)[0]
        if "operator" in head:
            continue
        ws = re.findall(r"(::\s*)?([A-Za-z_]\w*)", head)
        if not ws:
            continue
        qualified, name = ws[-1]
        if qualified or name in KEYWORDS:
            continue
        names.add(name)
    return names


class Source:
    def __init__(self, root, path):
        self.path = path
        raw = open(os.path.join(root, path), encoding="utf-8", errors="replace").read()
        self.includes = set(QUOTED_INCLUDE.findall(raw))
        code = strip_code(raw)
        self.tokens = set(IDENT.findall(code))
        lines = code.split("\n")
        self.alone = False
        self.macros = set()
        undefs = set()
        seen_include = False
        body = []
        for line in lines:
            s = line.strip()
            if s.startswith("#"):
                d = re.match(r"#\s*(\w+)\s*(\w*)", s)
                if d:
                    if d.group(1) == "include":
                        seen_include = True
                    elif d.group(1) == "define":
                        self.macros.add(d.group(2))
                        if not seen_include:
                            self.alone = True
                    elif d.group(1) == "undef":
                        undefs.add(d.group(2))
                body.append("")
            else:
                body.append(line)
        self.macros -= undefs
        self.local, self.public, self.usings = set(), set(), set()
        self.api = False
        self.startup = False
        self.scan("\n".join(body))

    def scan(self, code):
        """Walks the namespace-scope declarations; kinds: 'ns' named namespace, 'anon', 'other'."""
        stack = []
        last = 0
        class_object = False
        for m in re.finditer(r"[{};]", code):
            c, i = m.group(0), m.start()
            text = code[last:i]
            last = i + 1
            at_ns_scope = "other" not in stack
            if c == "{":
                if at_ns_scope:
                    ns = re.search(r"(?:^|[;\s])namespace\s*([\w:]*)\s*$", text)
                    if ns or re.search(r'extern\s*""\s*$', text):
                        stack.append("anon" if ns and not ns.group(1) else "ns")
                        continue
                    self.record(text, "anon" in stack)
                    if re.match(r"\s*(?:struct|class)\b", text):
                        class_object = True  # an object may follow its body: "} gInstaller;"
                    # An unscoped enum's enumerators are names of the enclosing scope.
                    if re.match(r"\s*(?:typedef\s+)?enum\s+(?!class|struct)", text):
                        j = code.find("}", i)
                        for e in re.findall(r"(?:^|,)\s*([A-Za-z_]\w*)", code[i + 1:j]):
                            (self.local if "anon" in stack else self.public).add(e)
                stack.append("other")
            elif c == "}":
                if stack:
                    stack.pop()
            elif at_ns_scope:
                if class_object and IDENT.search(text):
                    self.startup = True  # an object of the class just defined
                class_object = False
                self.record(text, "anon" in stack)

    def record(self, text, in_anon):
        text = text.strip()
        if not text:
            return
        m = re.match(r"using\s+namespace\s+([\w:]+)", text)
        if m:
            self.usings.add(m.group(1).lstrip(":"))
            return
        head = re.split(r"\(|=|\{", text, maxsplit=1)[0]
        if not in_anon and re.search(r"::\s*~?\w+\s*$", head):
            self.api = True  # a member or namespace member defined here for others
        names = declared_names(text)
        # A variable whose initialiser runs code at start-up: a call or a lambda after "=", or an
        # object of an installer's or registration's type.
        if names and not re.match(r"(?:typedef|using|template|struct|class|enum|union|extern|friend)\b", text) \
                and not re.search(r"\b(constexpr|constinit)\b", text):
            decl = text.split("=", 1)
            if len(decl) == 2 and re.search(r"[\w\]>)]\s*\(|\[", decl[1]):
                self.startup = True
            elif len(decl) == 1 and re.search(r"(Registration|Registrar|Installer|Register|Installation)\w*\s+\w+\s*(\(.*\))?\s*$", text, re.S):
                self.startup = True
        # Internal linkage: the anonymous namespace, static, and a constant variable (not a
        # function that returns one) that is neither extern nor inline.
        function = re.match(r"[^=({]*\(", text) is not None
        internal = in_anon or re.match(r"(?:template\s*<.*?>\s*)?(?:\w+\s+)*?static\b", text, re.S) \
            or (not function and re.match(r"(?:template\s*<.*?>\s*)?(?:\w+\s+)*?(const|constexpr)\b", text, re.S)
                and not re.search(r"\b(extern|inline)\b", text))
        (self.local if internal else self.public).update(names)


def header_words(root, cache):
    """Every word of the checkout's headers; kept in CACHE while no header changes."""
    headers = []
    for base in ("src", "tools"):
        for d, _, files in os.walk(os.path.join(root, base)):
            headers.extend(os.path.join(d, f) for f in files if f.endswith((".h", ".hpp", ".inl")))
    headers.sort()
    stamp = [len(headers), max((os.stat(h).st_mtime_ns for h in headers), default=0)]
    if cache and os.path.exists(cache):
        with open(cache, encoding="utf-8") as f:
            kept = json.load(f)
        if kept.get("stamp") == stamp:
            return set(kept["words"])
    words = set()
    for h in headers:
        with open(h, encoding="utf-8", errors="replace") as f:
            words.update(IDENT.findall(strip_code(f.read())))
    if cache:
        os.makedirs(os.path.dirname(cache) or ".", exist_ok=True)
        with open(cache + ".new", "w", encoding="utf-8") as f:
            json.dump({"stamp": stamp, "words": sorted(words)}, f)
        os.replace(cache + ".new", cache)
    return words


FIELDS = ("tokens", "alone", "api", "startup", "macros", "local", "public", "usings", "includes")
FLAGS = ("alone", "api", "startup")


def load(cache):
    if cache and os.path.exists(cache):
        with open(cache, encoding="utf-8") as f:
            return json.load(f)
    return {}


def save(cache, kept, fresh):
    if cache and fresh != kept:
        os.makedirs(os.path.dirname(cache) or ".", exist_ok=True)
        with open(cache + ".new", "w", encoding="utf-8") as f:
            json.dump(fresh, f)
        os.replace(cache + ".new", cache)


def stamp_of(path):
    st = os.stat(path)
    return [st.st_mtime_ns, st.st_size]


def read_sources(root, paths, kept, fresh):
    """The sources, each read again only when it changed since the cache kept what it found."""
    sources = []
    for p in paths:
        stamp = stamp_of(os.path.join(root, p))
        k = kept.get(p)
        if k and k["stamp"] == stamp and all(f in k for f in FIELDS):
            s = Source.__new__(Source)
            s.path = p
            for f in FIELDS:
                setattr(s, f, k[f] if f in FLAGS else set(k[f]))
        else:
            s = Source(root, p)
        fresh[p] = dict(stamp=stamp, **{f: (getattr(s, f) if f in FLAGS else sorted(getattr(s, f)))
                                       for f in FIELDS})
        sources.append(s)
    return sources


class Headers:
    """The checkout's headers: the words of each and the headers each includes, as found."""

    def __init__(self, root, kept, fresh):
        self.root, self.kept, self.fresh = root, kept, fresh
        self.info = {}
        self.closure_of = {}
        self.all_words = None
        self.namespace_words_of = {}
        self.opens_cache = {}

    def read(self, path):
        if path not in self.info:
            stamp = stamp_of(os.path.join(self.root, path))
            k = self.kept.get(path)
            if not (k and k["stamp"] == stamp):
                raw = open(os.path.join(self.root, path), encoding="utf-8", errors="replace").read()
                k = dict(stamp=stamp, words=sorted(set(IDENT.findall(strip_code(raw)))),
                         includes=sorted(set(QUOTED_INCLUDE.findall(raw))))
            self.fresh[path] = k
            self.info[path] = (set(k["words"]), [self.find(path, i) for i in k["includes"]])
        return self.info[path]

    def find(self, including, name):
        for base in (os.path.dirname(including),) + INCLUDE_ROOTS:
            p = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(os.path.join(self.root, p)):
                return p
        return None

    def closure(self, path):
        """PATH and every header it includes, directly or not."""
        if path in self.closure_of:
            return self.closure_of[path]
        done, todo = set(), [path]
        while todo:
            h = todo.pop()
            if h is None or h in done:
                continue
            done.add(h)
            todo.extend(self.read(h)[1])
        self.closure_of[path] = frozenset(done)
        return self.closure_of[path]

    def namespace_words(self, namespaces):
        """The names declared at namespace scope by every header that opens one of NAMESPACES (by
        its last name)."""
        key = frozenset(n.split("::")[-1] for n in namespaces)
        if key not in self.namespace_words_of:
            self.words()
            opens = re.compile(r"\bnamespace\s+(?:\w+::)*(%s)\b" % "|".join(sorted(key)))
            found = set()
            for p in self.info:
                if p in self.opens_cache:
                    names = self.opens_cache[p]
                else:
                    with open(os.path.join(self.root, p), encoding="utf-8", errors="replace") as f:
                        names = self.opens_cache[p] = set(re.findall(r"\bnamespace\s+(?:\w+::)*(\w+)", f.read()))
                if names & key:
                    h = Source(self.root, p)
                    found |= h.local | h.public | h.macros
            self.namespace_words_of[key] = found
        return self.namespace_words_of[key]

    def words(self):
        if self.all_words is None:
            self.all_words = set()
            for base in ("src", "tools"):
                for d, _, files in os.walk(os.path.join(self.root, base)):
                    for f in files:
                        if f.endswith((".h", ".hpp", ".inl")):
                            p = os.path.relpath(os.path.join(d, f), self.root)
                            self.all_words |= self.read(p)[0]
        return self.all_words


def plan(headers, sources, size):
    """The batches of one library's sources (sorted), each a list of sources."""
    # A name declared at namespace scope that some header also has is the library's, not the file's.
    words = headers.words()
    for s in sources:
        s.own = s.local | s.macros | (s.public - words)
        # A source that defines nothing another file names (it registers or installs something
        # at start-up, say) is linked into a program only where the program takes the whole
        # library: in a batch it would come with any other source of the batch, so it stays alone.
        if not s.api and not (s.public & words):
            s.alone = True
        # So does one that runs code of its own at start-up: linked alone, a program takes it (and
        # what it installs) only when it names something of it or takes the whole library.
        if s.startup:
            s.alone = True
        s.headers = set()
        for i in s.includes:
            s.headers |= headers.closure(headers.find(s.path, i))
        s.headers.discard(None)
    batches = []
    for s in sources:
        home = None
        if not s.alone:
            for b in batches:
                if len(b["sources"]) >= size > 0 or b["sources"][0].alone:
                    continue
                if any(s.own & m.tokens or m.own & s.tokens or not m.usings <= s.usings
                       for m in b["sources"]):
                    continue
                # The headers this source brings in are read after every source of the batch:
                # none of those sources' file-local names may be a word of them.
                new = s.headers - b["headers"]
                if new:
                    local = set().union(*(m.own for m in b["sources"]))
                    if any(local & headers.read(h)[0] for h in new):
                        continue
                # And the headers the batch has read that this source does not include would be
                # seen by its code: none may have a word that is one of its own names.
                unseen = b["headers"] - s.headers
                if s.own and any(s.own & headers.read(h)[0] for h in unseen):
                    continue
                # A source that looks names up through a using-directive would find those headers'
                # names beside the namespace's: none of the words it uses may be both a name the
                # headers that open that namespace declare and a word of those headers.
                if s.usings and unseen:
                    used = s.tokens & headers.namespace_words(s.usings)
                    if used and any(used & headers.read(h)[0] for h in unseen):
                        continue
                home = b
                break
        if home is None:
            batches.append({"sources": [s], "headers": set(s.headers)})
        else:
            home["sources"].append(s)
            home["headers"] |= s.headers
    return [b["sources"] for b in batches]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--size", type=int, default=16)
    ap.add_argument("--cache", help="a file that keeps what the sources and headers hold between runs")
    ap.add_argument("--libraries", help="a file of lines 'NAME SOURCE...'; the plan is written to --out")
    ap.add_argument("--out", help="where the plans of --libraries go: lines 'NAME BATCH...', a batch's sources joined by ','")
    ap.add_argument("sources", nargs="*")
    a = ap.parse_args()
    kept = load(a.cache)
    kept_sources, kept_headers = kept.get("sources", {}), kept.get("headers", {})
    fresh_sources, fresh_headers = {}, {}
    headers = Headers(a.root, kept_headers, fresh_headers)
    libraries = []
    if a.libraries:
        with open(a.libraries, encoding="utf-8") as f:
            for line in f:
                parts = line.split()
                if parts:
                    libraries.append((parts[0], parts[1:]))
    else:
        libraries.append((None, a.sources))
    lines = []
    for name, paths in libraries:
        batches = plan(headers, read_sources(a.root, paths, kept_sources, fresh_sources), a.size)
        if name is None:
            lines.extend(",".join(s.path for s in b) for b in batches)
        else:
            lines.append(" ".join([name] + [",".join(s.path for s in b) for b in batches]))
    headers.words()
    save(a.cache, kept, {"sources": fresh_sources, "headers": fresh_headers})
    text = "".join(l + "\n" for l in lines)
    if a.out:
        with open(a.out + ".new", "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(a.out + ".new", a.out)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
