#!/usr/bin/env python3
"""Checks that every relative link and every repository path README.md and docs/*.md name exists.

    python3 scripts/check-doc-links.py [<checkout>]

<checkout> defaults to the folder above this script. Prints each name that does not resolve as
<document>:<line>: <name>: <why>, and exits 1 when there is one, 0 when all resolve, 2 on a wrong
command line. It reads only the documents and the file tree: no build, no network, no git.

What it checks:
- Markdown links and images, [text](target), whose target has no scheme (http:, mailto:): the target,
  taken from the document's own folder, must exist, and its #anchor, when it has one, must be a
  heading of the target document as GitHub spells it (lower case, punctuation dropped, blanks as
  hyphens, -1, -2 ... for repeats). A link that is only #anchor names a heading of its own document.
- Words of code spans (`...`) and code blocks (fenced, or indented four blanks after a blank line)
  that name a repository path: a word that starts with a top-level folder of the checkout and a slash
  (scripts/test.sh, tests/fuzz/), or a Markdown file at the root (README.md). Words are split at
  blanks and at '='; quotes, brackets and trailing punctuation around them are dropped. A path
  without an extension may name a class by its pair of files (framework/dsp/QVXSampleGuard for its
  .h and .cpp): it resolves when a file of that stem is there.
What it leaves out, and how it tells:
- Generated and outside paths: the top-level folders are the checkout's own folders, less those whose
  name starts with "build" (the build trees, build/ci-release/...) and hidden ones other than .ci,
  so build/..., ~/.lv2/..., /dev/shm/... and a file inside the support folder (Tovren/global.settings)
  are no repository paths.
- Patterns: a word holding one of * ? < > { } [ ] $ or ... stands for many paths
  (tests/fuzz/corpus/<target>/, build/ci-sanitize/<target>-crash-*); only its folder before the first
  such character (tests/fuzz/corpus/) must exist.
A top-level folder renamed as a whole is no longer one of the checkout's, so the words that start
with its old name are no longer taken for paths; any file moved or renamed below one is found.
"""

import os
import re
import sys

PATTERN_CHARACTERS = re.compile(r"[*?<>{}\[\]$]|\.\.\.")
FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
CODE_SPAN = re.compile(r"(?<!`)(`+)(?!`)(.+?)(?<!`)\1(?!`)", re.DOTALL)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")
STRIP_AROUND = "\"'()[]{},;:.!?"


def top_level_folders(root):
    folders = set()
    for entry in os.scandir(root):
        if not entry.is_dir():
            continue
        if entry.name.startswith("build"):
            continue
        if entry.name.startswith(".") and entry.name != ".ci":
            continue
        folders.add(entry.name)
    return folders


def documents(root):
    names = ["README.md"]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        names += sorted("docs/" + n for n in os.listdir(docs) if n.endswith(".md"))
    return [n for n in names if os.path.isfile(os.path.join(root, n))]


def split_blocks(text):
    """Returns the text with code blocks blanked out (offsets kept), and the code blocks' lines as
    (line number, text)."""
    lines = text.split("\n")
    prose = []
    code = []
    fence = None
    previous_blank = True
    in_indented = False
    for number, line in enumerate(lines, start=1):
        if fence:
            prose.append(" " * len(line))
            if re.match(r"^ {0,3}" + re.escape(fence[0]) + "{" + str(len(fence)) + r",}\s*$", line):
                fence = None
            else:
                code.append((number, line))
            previous_blank = False
            continue
        opening = FENCE.match(line)
        if opening:
            fence = opening.group(1)
            prose.append(" " * len(line))
            in_indented = False
            continue
        blank = line.strip() == ""
        indented = line.startswith("    ") or line.startswith("\t")
        if indented and not blank and (previous_blank or in_indented) and _indented_code_allowed(prose):
            code.append((number, line))
            prose.append(" " * len(line))
            in_indented = True
        else:
            prose.append(line)
            if not blank:
                in_indented = False
        previous_blank = blank
    return "\n".join(prose), code


def _indented_code_allowed(prose_so_far):
    # Indented lines after a list item continue the item (a nested list, a second paragraph); they
    # are code only after a paragraph that is no list's.
    for line in reversed(prose_so_far):
        if line.strip() == "":
            continue
        stripped = line.lstrip()
        return not (line != stripped or re.match(r"^([-*+]|\d+[.)])\s", stripped))
    return True


def slug(heading, seen):
    text = re.sub(r"`([^`]*)`", r"\1", heading)
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = text.strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    text = text.replace(" ", "-")
    count = seen.get(text, 0)
    seen[text] = count + 1
    return text if count == 0 else "%s-%d" % (text, count)


_anchors = {}


def anchors_of(path):
    if path not in _anchors:
        seen = {}
        found = set()
        with open(path, encoding="utf-8") as f:
            prose, _ = split_blocks(f.read())
        for line in prose.split("\n"):
            match = HEADING.match(line)
            if match:
                found.add(slug(match.group(2), seen))
        _anchors[path] = found
    return _anchors[path]


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def path_exists(root, relative):
    full = os.path.normpath(os.path.join(root, relative))
    if os.path.exists(full):
        return True
    folder, name = os.path.split(full)
    if "." not in name and os.path.isdir(folder):
        return any(entry.startswith(name + ".") for entry in os.listdir(folder))
    return False


def repository_words(code):
    for word in re.split(r"[\s=]+", code):
        word = word.strip(STRIP_AROUND)
        if word:
            yield word


def check_word(root, folders, word):
    """None when the word names no repository path or names one that exists, else the reason."""
    first = word.split("/", 1)[0]
    if "/" in word:
        if first not in folders:
            return None
    elif not (word.endswith(".md") and not PATTERN_CHARACTERS.search(word)):
        return None
    pattern = PATTERN_CHARACTERS.search(word)
    if pattern:
        folder = word[: pattern.start()].rsplit("/", 1)[0] + "/"
        return None if path_exists(root, folder) else "no such folder: " + folder
    return None if path_exists(root, word) else "no such file or folder"


def check_document(root, folders, name):
    faults = []
    path = os.path.join(root, name)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    prose, code_lines = split_blocks(text)

    for number, line in code_lines:
        for word in repository_words(line):
            why = check_word(root, folders, word)
            if why:
                faults.append((number, word, why))

    spans_blanked = list(prose)
    for span in CODE_SPAN.finditer(prose):
        number = line_of(prose, span.start())
        for word in repository_words(span.group(2)):
            why = check_word(root, folders, word)
            if why:
                faults.append((number, word, why))
        for i in range(span.start(), span.end()):
            if spans_blanked[i] != "\n":
                spans_blanked[i] = " "
    links_text = "".join(spans_blanked)

    for link in LINK.finditer(links_text):
        target = link.group(1)
        number = line_of(links_text, link.start())
        if not target or SCHEME.match(target):
            continue
        file_part, _, anchor = target.partition("#")
        target_path = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
        if not os.path.exists(target_path):
            faults.append((number, target, "no such file or folder"))
            continue
        if anchor:
            if not target_path.endswith(".md") or not os.path.isfile(target_path):
                faults.append((number, target, "an anchor into a file that is no Markdown document"))
            elif anchor not in anchors_of(target_path):
                shown = os.path.relpath(target_path, root)
                faults.append((number, target, 'no heading "#%s" in %s' % (anchor, shown)))
    return [(name, number, word, why) for number, word, why in faults]


def main(argv):
    if len(argv) > 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(__file__), ".."))
    if not os.path.isfile(os.path.join(root, "README.md")):
        print("check-doc-links: no README.md in " + root, file=sys.stderr)
        return 2
    folders = top_level_folders(root)
    names = documents(root)
    faults = []
    for name in names:
        faults += check_document(root, folders, name)
    for name, number, word, why in sorted(faults):
        print("%s:%d: %s: %s" % (name, number, word, why))
    if faults:
        print("check-doc-links: %d name(s) in the documents not found in %s" % (len(faults), root))
        return 1
    print("check-doc-links: every link and repository path of %d document(s) found" % len(names))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
