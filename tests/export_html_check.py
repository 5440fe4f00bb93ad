#!/usr/bin/python3
"""Checks a web archive the way a browser and a careful reviewer would.

  export_html_check.py tree DIR   every page below DIR: valid UTF-8, no HTML5
                                  parse error (html5lib, strict), a security
                                  policy that admits its inline style and
                                  script by their hashes and nothing else, no
                                  inline handlers or style attributes, no
                                  resource loaded, and every link relative,
                                  resolving to a file in DIR (and its fragment
                                  to an element of that page).  Prints a JSON
                                  report {"pages": N, "links": N, "errors": [...]}.
  export_html_check.py dom FILE    a page's DOM as Chromium dumped it, as
                                  JSON: title, headings, tables (captions,
                                  rows of cell texts, links), the navigation
                                  links, field lists, texts of <pre>, reply
                                  trees, sections, the files not shown in
                                  full, scripts and ids.
"""
import base64
import hashlib
import json
import os
import re
import sys
import urllib.parse

import html5lib

# Attributes that make a browser fetch something.
RESOURCE_ATTRIBUTES = {"src", "srcset", "poster", "data", "background", "action", "formaction", "manifest",
                       "ping", "codebase", "archive", "longdesc", "icon"}


def text_of(element):
    return "".join(element.itertext())


def parse(data):
    return html5lib.parse(data, treebuilder="etree", namespaceHTMLElements=False)


def policy_sources(policy):
    sources = {}
    for directive in policy.split(";"):
        words = directive.split()
        if words:
            sources[words[0]] = words[1:]
    return sources


def hash_source(text):
    digest = hashlib.sha256(text.encode("utf-8")).digest()
    return "'sha256-" + base64.b64encode(digest).decode("ascii") + "'"


def check_page(root, relative, ids_of, errors, links):
    path = os.path.join(root, relative)
    with open(path, "rb") as f:
        data = f.read()
    where = relative.decode("utf-8", "backslashreplace")

    def error(text):
        errors.append(where + ": " + text)

    try:
        source = data.decode("utf-8")
    except UnicodeDecodeError as e:
        error("not UTF-8: " + str(e))
        return
    parser = html5lib.HTMLParser(strict=True, tree=html5lib.getTreeBuilder("etree"), namespaceHTMLElements=False)
    try:
        parser.parse(source)
    except html5lib.html5parser.ParseError as e:
        error("HTML5 parse error: " + str(e))
    document = parse(source)

    policies = [m.get("content", "") for m in document.iter("meta")
                if m.get("http-equiv", "").lower() == "content-security-policy"]
    if len(policies) != 1:
        error("%d security policies" % len(policies))
        policy = {}
    else:
        policy = policy_sources(policies[0])
        if policy.get("default-src") != ["'none'"]:
            error("the policy does not forbid by default: " + policies[0])
        if "unsafe-inline" in policies[0] or "unsafe-eval" in policies[0]:
            error("the policy allows unsafe sources: " + policies[0])
    for tag, directive in (("style", "style-src"), ("script", "script-src")):
        for element in document.iter(tag):
            if hash_source(text_of(element)) not in policy.get(directive, []):
                error("an inline %s the policy does not admit by its hash" % tag)

    for element in document.iter():
        if not isinstance(element.tag, str):
            continue
        for name, value in element.attrib.items():
            if name.startswith("on") or name == "style":
                error("<%s %s=...>: inline handler or style" % (element.tag, name))
            if name in RESOURCE_ATTRIBUTES:
                error("<%s %s=%r>: loads a resource" % (element.tag, name, value))
        if element.tag == "link":
            error("<link>: loads a resource")
        href = element.get("href")
        if href is None:
            continue
        links.append(href)
        split = urllib.parse.urlsplit(href)
        if split.scheme or split.netloc or href.startswith("/") or href.startswith("\\"):
            error("link %r leaves the tree" % href)
            continue
        target = relative
        if split.path:
            # A relative URL's path, percent-decoded, is the target's bytes.
            target_bytes = urllib.parse.unquote_to_bytes(split.path)
            joined = os.path.normpath(os.path.join(os.path.dirname(relative), target_bytes))
            if joined.startswith(b"..") or os.path.isabs(joined):
                error("link %r leaves the tree" % href)
                continue
            if not os.path.isfile(os.path.join(root, joined)):
                error("link %r: no file %r" % (href, joined))
                continue
            target = joined
        if split.fragment:
            fragment = urllib.parse.unquote(split.fragment)
            ids = ids_of(target)
            if fragment.startswith("sort="):
                if "messages" not in ids:
                    error("link %r sorts a page without a message table" % href)
            elif fragment not in ids:
                error("link %r: no element with id %r" % (href, fragment))


def check_tree(root):
    root = os.fsencode(root)
    pages = []
    for directory, _, files in os.walk(root):
        for name in files:
            if name.endswith(b".html"):
                pages.append(os.path.relpath(os.path.join(directory, name), root))
    pages.sort()
    id_cache = {}

    def ids_of(relative):
        if relative not in id_cache:
            ids = set()
            if relative.endswith(b".html"):
                with open(os.path.join(root, relative), "rb") as f:
                    for element in parse(f.read().decode("utf-8", "replace")).iter():
                        if isinstance(element.tag, str) and element.get("id") is not None:
                            ids.add(element.get("id"))
            id_cache[relative] = ids
        return id_cache[relative]

    errors, links = [], []
    for relative in pages:
        check_page(root, relative, ids_of, errors, links)
    return {"pages": len(pages), "links": len(links), "errors": errors}


def fields_of(dl):
    fields, label = [], None
    for child in dl:
        if child.tag == "dt":
            label = [text_of(child), []]
            fields.append(label)
        elif child.tag == "dd" and label is not None:
            label[1].append(text_of(child))
    return fields


def tree_of(ul):
    items = []
    for li in ul.findall("li"):
        a = li.find("a")
        sub = li.find("ul")
        items.append({"text": text_of(a) if a is not None else (li.text or "").strip(),
                      "href": a.get("href") if a is not None else None,
                      "replies": tree_of(sub) if sub is not None else []})
    return items


def links_of(element):
    return [{"href": a.get("href"), "text": text_of(a)} for a in element.iter("a")]


def dom(source):
    document = parse(source)
    title = document.find(".//title")
    tables = {}
    for table in document.iter("table"):
        rows = []
        for row in table.iter("tr"):
            rows.append([re.sub(r"\s+", " ", text_of(cell)).strip() for cell in row if cell.tag in ("td", "th")])
        caption = table.find("caption")
        tables[table.get("id", "")] = {"rows": rows, "caption": text_of(caption) if caption is not None else None,
                                       "links": links_of(table)}
    sections = []
    for section in document.iter("section"):
        heading = section.find("h2")
        nav = section.find("nav")
        pre = section.find("pre")
        dl = section.find("dl")
        sections.append({"id": section.get("id"), "heading": text_of(heading) if heading is not None else None,
                         "links": links_of(nav) if nav is not None else [],
                         "fields": fields_of(dl) if dl is not None else [],
                         "pre": text_of(pre) if pre is not None else None})
    navs = {}
    for nav in document.iter("nav"):
        if nav.get("class"):
            navs.setdefault(nav.get("class"), links_of(nav))
    main = document.find(".//main")
    return {
        "title": text_of(title) if title is not None else None,
        "h1": [text_of(h) for h in document.iter("h1")],
        "tables": tables,
        "links": links_of(document),
        "navs": navs,
        "fields": [fields_of(dl) for dl in main.findall("dl")] if main is not None else [],
        "pre": [text_of(p) for p in main.findall("pre")] if main is not None else [],
        "trees": [tree_of(ul) for ul in document.iter("ul") if ul.get("class") == "tree"],
        "problems": [text_of(li) for ul in document.iter("ul") if ul.get("class") == "problems" for li in ul],
        "sections": sections,
        "scripts": len(list(document.iter("script"))),
        "ids": sorted(e.get("id") for e in document.iter() if isinstance(e.tag, str) and e.get("id")),
    }


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "tree":
        print(json.dumps(check_tree(sys.argv[2]), ensure_ascii=False))
    elif len(sys.argv) == 3 and sys.argv[1] == "dom":
        with open(sys.argv[2], "rb") as f:
            print(json.dumps(dom(f.read().decode("utf-8")), ensure_ascii=False))
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main()
